// The result columns of a query, column 1 first.
#pragma once

#include "easyodbc/ColumnInfo.h"

#include <cstdint>
#include <vector>

namespace easyodbc {

class ColumnList {
public:
    void AddColumn(const ColumnInfo& column) { Columns.push_back(column); }
    // Copies column `index` (1-based; an index below 1 counts as 1) into
    // `target`. False, with `target` untouched, when there are no columns.
    bool GetColumn(int index, ColumnInfo& target) const;

    std::int32_t Count = 0;
    std::vector<ColumnInfo> Columns;
};

} // namespace easyodbc
