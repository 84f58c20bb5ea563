// One result column as SQLDescribeCol reports it.
#pragma once

#include "odbcenv/Odbc.h"

#include <cstdint>

namespace easyodbc {

struct ColumnInfo {
    // At most 50 characters and NUL: a driver cuts a longer name.
    char Name[51] = {};
    std::int32_t DataType = 0;
    SQLULEN ColumnSize = 0;
    std::int32_t DecimalDigits = 0;
    std::int32_t Nullable = 0;
};

} // namespace easyodbc
