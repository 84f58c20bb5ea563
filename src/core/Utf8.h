// The rules of well-formed UTF-8, for the layers that check text byte by byte.
#pragma once

#include <cstddef>

namespace core {

// The length of the UTF-8 sequence that `lead` begins, 0 when no sequence
// begins with it.
constexpr std::size_t Utf8LeadLength(unsigned char lead) noexcept {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Whether `byte` may stand at `index` (from 1) of a sequence begun by `lead`:
// a continuation byte, within the narrower range that the first one after
// some leads has (no overlong forms, no surrogates, nothing past U+10FFFF).
constexpr bool Utf8Continues(unsigned char lead, std::size_t index, unsigned char byte) noexcept {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (index == 1) {
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        } else if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    }
    return byte >= low && byte <= high;
}

} // namespace core
