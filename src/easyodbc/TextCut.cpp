#include "easyodbc/TextCut.h"

#include "core/Utf8.h"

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

} // namespace easyodbc
