#include "easyodbc/TextCut.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cstring>

namespace easyodbc {

std::size_t WholeUtf8Length(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = core::Utf8LeadLength(lead);
        if (length == 0) {
            return bytes.size();
        }
        std::size_t k = 1;
        for (; k < length && i + k < bytes.size(); ++k) {
            if (!core::Utf8Continues(lead, k, static_cast<unsigned char>(bytes[i + k]))) {
                return bytes.size();
            }
        }
        if (k < length) {
            // The end came inside this character: it goes.
            return i;
        }
        i += length;
    }
    return bytes.size();
}

std::size_t ShownLength(std::string_view bytes, std::size_t limit, bool complete) {
    const std::size_t head = std::min(bytes.size(), limit);
    if (const void* nul = std::memchr(bytes.data(), '\0', head); nul != nullptr) {
        return static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
    }
    if (bytes.size() < limit || (bytes.size() == limit && complete)) {
        return bytes.size();
    }
    const std::size_t whole = WholeUtf8Length(bytes.substr(0, limit));
    if (whole == limit) {
        return limit;
    }
    // A UTF-8 lead byte at `whole` whose character the cut would split: it
    // goes only if the bytes after the cut finish it.
    const auto lead = static_cast<unsigned char>(bytes[whole]);
    const std::size_t length = core::Utf8LeadLength(lead);
    for (std::size_t k = limit - whole; k < length; ++k) {
        if (whole + k >= bytes.size()) {
            // The value ends inside the character (no character at all), or
            // what follows is not known: then the cut is taken as splitting.
            return complete ? limit : whole;
        }
        if (!core::Utf8Continues(lead, k, static_cast<unsigned char>(bytes[whole + k]))) {
            return limit;
        }
    }
    return whole;
}

} // namespace easyodbc
