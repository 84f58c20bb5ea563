#include "easyodbc/ColumnList.h"

#include <algorithm>

namespace easyodbc {

bool ColumnList::GetColumn(int index, ColumnInfo& target) const {
    if (Columns.empty()) {
        return false;
    }
    // Callers keep the index within Count; clamping the top as well means a
    // wrong index can never read outside the list.
    const auto i = static_cast<std::size_t>(std::clamp(index, 1, static_cast<int>(Columns.size())));
    target = Columns[i - 1];
    return true;
}

} // namespace easyodbc
