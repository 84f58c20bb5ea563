// The target kind of a run: the index of the checked radio button of the
// dialog's "Select database" group, and the saved value "DbType".
#pragma once

#include <cstdint>

namespace core {

using DbType = std::int32_t;

inline constexpr DbType DbTypeNone = -1;
inline constexpr DbType DbTypeAccess = 0;
inline constexpr DbType DbTypeDsn = 1;
inline constexpr DbType DbTypeSqlServer = 2;

} // namespace core
