#include "easyodbc/TextCut.h"

namespace easyodbc {
namespace {

// The length of the UTF-8 sequence that `lead` begins, 0 when no sequence
// begins with it.
std::size_t SequenceLength(unsigned char lead) {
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
bool Continues(unsigned char lead, std::size_t index, unsigned char byte) {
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

} // namespace

std::size_t WholeUtf8Length(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = SequenceLength(lead);
        if (length == 0) {
            return bytes.size();
        }
        std::size_t k = 1;
        for (; k < length && i + k < bytes.size(); ++k) {
            if (!Continues(lead, k, static_cast<unsigned char>(bytes[i + k]))) {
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

} // namespace easyodbc
