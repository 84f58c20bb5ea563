/*
 * Builds the error object by copying its text into a fixed buffer.
 */
#include "easyodbc/EasyODBCException.h"

#include <algorithm>
#include <cstring>

namespace easyodbc {

EasyODBCException::EasyODBCException(std::string_view text, std::int32_t code)
    : Message{}, Code(code) {
    // A 1200-byte text keeps 999 bytes.
    const std::size_t n = std::min(text.size(), sizeof Message - 1);
    std::memcpy(Message, text.data(), n);
    Message[n] = '\0';
}

} // namespace easyodbc
