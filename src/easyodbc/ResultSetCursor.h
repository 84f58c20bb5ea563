// The cursor a query's listing asks its driver for.
#pragma once

#include "odbcenv/Odbc.h"

#include <string_view>

namespace easyodbc {

// SQL_CURSOR_FORWARD_ONLY for SQLite's driver, which then reads the rows as
// they are fetched when its data source sets StepAPI (and builds the same
// rows in memory when it does not), instead of building the whole result
// first as it does for any other cursor. Every other driver is asked for a
// dynamic cursor, whatever it gives in its place.
SQLULEN ListingCursorType(std::string_view driver);

// Whether the driver's file name (Connection::DriverName) holds `library`,
// in any letter case: "sqlite3odbc", "psqlodbc".
bool DriverIs(std::string_view driver, std::string_view library);

} // namespace easyodbc
