#include "easyodbc/ConnectionString.h"

#include <cctype>

namespace easyodbc {
namespace {

// The length of the value that begins at `pos`: a braced value runs to the
// "}" that is not doubled, a bare one to the next ";".
std::size_t ValueLength(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (i < text.size() && text[i] == '{') {
        ++i;
        while (i < text.size()) {
            if (text[i] == '}') {
                if (i + 1 < text.size() && text[i + 1] == '}') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
    }
    const std::size_t end = text.find(';', i);
    return (end == std::string_view::npos ? text.size() : end) - pos;
}

// Drivers differ in what they do with braces: psqlodbc takes them off a
// password but keeps them as part of a user name. So a user name is braced
// only when it could not be read without them.
bool NeedsBraces(std::string_view value) {
    return value.find_first_of(";{}") != std::string_view::npos ||
           (!value.empty() && (value.front() == ' ' || value.back() == ' '));
}

bool IsPasswordKey(std::string_view key) {
    const auto first = key.find_first_not_of(" \t");
    const auto last = key.find_last_not_of(" \t");
    if (first == std::string_view::npos) {
        return false;
    }
    std::string upper;
    for (char c : key.substr(first, last - first + 1)) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper == "PWD" || upper == "PASSWORD";
}

// Appends `value` braced to `out`, which has room for it: no temporary copy
// of a password is made and left unwiped.
void AppendBraced(std::string& out, std::string_view value) {
    out += '{';
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    out += '}';
}

} // namespace

std::string WithCredentials(std::string_view connectionString, std::string_view user,
                            std::string_view password) {
    std::string out;
    if (user.empty()) {
        out = connectionString;
        return out;
    }
    // All the room it can need, so that the password is written once, into
    // the buffer the caller gets and wipes.
    out.reserve(connectionString.size() + 2 * (user.size() + password.size()) + 16);
    out += connectionString;
    if (!out.empty() && out.back() != ';') {
        out += ';';
    }
    out += "UID=";
    if (NeedsBraces(user)) {
        AppendBraced(out, user);
    } else {
        out += user;
    }
    out += ";PWD=";
    AppendBraced(out, password);
    out += ';';
    return out;
}

std::string WithoutPasswords(std::string_view connectionString) {
    std::string out;
    std::size_t pos = 0;
    while (pos < connectionString.size()) {
        const std::size_t eq = connectionString.find_first_of("=;", pos);
        if (eq == std::string_view::npos || connectionString[eq] == ';') {
            const std::size_t end = eq == std::string_view::npos ? connectionString.size() : eq + 1;
            out += connectionString.substr(pos, end - pos);
            pos = end;
            continue;
        }
        const std::string_view key = connectionString.substr(pos, eq - pos);
        const std::size_t length = ValueLength(connectionString, eq + 1);
        out += key;
        out += '=';
        out +=
            IsPasswordKey(key) ? std::string_view("***") : connectionString.substr(eq + 1, length);
        pos = eq + 1 + length;
        if (pos < connectionString.size()) {
            out += ';';
            ++pos;
        }
    }
    return out;
}

} // namespace easyodbc
