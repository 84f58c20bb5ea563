/*
 * Splits an installer's attribute list into keyword and value pairs, then looks them up, edits
 * them and checks them. Strings without '=' are held apart from the pairs, so lookups and edits
 * pass them by and only BadKeyword reports them. Pairs keep the request's order, repeats included:
 * Find and Set use the first match, Erase removes every match.
 */
#include "setup/DsnAttributes.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace setup {

namespace {

// The lengths are compared first because the views need not end in a NUL; the equal length then
// bounds the comparison. "DSN" matches "dsn" but not "DSN2".
bool SameKeyword(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
// letters would count as control characters.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

DsnAttributes DsnAttributes::Parse(const char* list) {
    DsnAttributes attributes;
    if (list == nullptr) {
        return attributes;
    }
    // Each step passes one string and its NUL, so an empty string ends the list. "PWD=a=b" becomes
    // keyword PWD with value "a=b".
    for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
        const std::string_view text(p);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            attributes.malformed_.emplace_back(text);
            continue;
        }
        attributes.entries_.emplace_back(std::string(text.substr(0, equals)),
                                         std::string(text.substr(equals + 1)));
    }
    return attributes;
}

std::optional<std::string> DsnAttributes::Find(std::string_view keyword) const {
    for (const auto& [key, value] : entries_) {
        if (SameKeyword(key, keyword)) {
            return value;
        }
    }
    return std::nullopt;
}

void DsnAttributes::Set(std::string_view keyword, std::string_view value) {
    for (auto& [key, old] : entries_) {
        if (SameKeyword(key, keyword)) {
            old = value;
            return;
        }
    }
    entries_.emplace_back(std::string(keyword), std::string(value));
}

void DsnAttributes::SetDefault(std::string_view keyword, std::string_view value) {
    // A keyword given with an empty value counts as given, so the default does not replace it.
    if (!Find(keyword)) {
        entries_.emplace_back(std::string(keyword), std::string(value));
    }
}

void DsnAttributes::Erase(std::string_view keyword) {
    std::erase_if(entries_, [&](const Entry& e) { return SameKeyword(e.first, keyword); });
}

std::optional<std::string> DsnAttributes::BadKeyword() const {
    // Strings without '=' are reported before any faulty pair, wherever they stood in the list.
    if (!malformed_.empty()) {
        return malformed_.front();
    }
    for (const auto& entry : entries_) {
        const std::string& key = entry.first;
        if (key.empty() || std::any_of(key.begin(), key.end(), [](char c) {
                return IsControl(c) || c == '[' || c == ']';
            })) {
            return key;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DsnAttributes::KeywordWithBadValue() const {
    for (const auto& [key, value] : entries_) {
        if (std::any_of(value.begin(), value.end(), IsControl)) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace setup
