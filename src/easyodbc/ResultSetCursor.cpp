/*
 * Chooses the cursor type by a substring search of the driver's file name.
 */
#include "easyodbc/ResultSetCursor.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace easyodbc {

// Only `driver` is lowered, so `library` must already be in lower case: "SQLite3ODBC" as `library`
// matches nothing.
bool DriverIs(std::string_view driver, std::string_view library) {
    std::string lower(driver);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(library) != std::string::npos;
}

SQLULEN ListingCursorType(std::string_view driver) {
    return DriverIs(driver, "sqlite3odbc") ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_DYNAMIC;
}

} // namespace easyodbc
