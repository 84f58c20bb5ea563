// The one error type of the ODBC layer: the driver's first diagnostic message
// and native error code, carried by value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace easyodbc {

class EasyODBCException {
public:
    EasyODBCException(std::string_view text, std::int32_t code);

    std::string GetErrorText() const { return Message; }

    // The text, cut to 999 bytes so that it always fits with its NUL.
    char Message[1000];
    // The driver's native error number, or -1 for the layer's own errors.
    std::int32_t Code;
};

} // namespace easyodbc
