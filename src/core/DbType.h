// The target kind of a run: the index of the checked radio button of the
// dialog's "Select database" group, and the saved value "DbType".
#pragma once

#include <cstdint>

namespace core {

// Every switch over a DbType lists all four kinds and has no default, so a new
// kind does not compile until each of them handles it.
enum class DbType : std::int32_t {
    None = -1,
    Access = 0,
    Dsn = 1,
    SqlServer = 2,
};

inline constexpr DbType DbTypeNone = DbType::None;
inline constexpr DbType DbTypeAccess = DbType::Access;
inline constexpr DbType DbTypeDsn = DbType::Dsn;
inline constexpr DbType DbTypeSqlServer = DbType::SqlServer;

// The kind a stored or transmitted integer stands for. Any value that names no
// kind (-1, 3, 77, ...) is None, which no data source can be resolved for, so
// such a run stops before it connects. The one conversion from an integer.
constexpr DbType DbTypeFromInt(std::int32_t value) noexcept {
    switch (static_cast<DbType>(value)) {
    case DbType::None:
    case DbType::Access:
    case DbType::Dsn:
    case DbType::SqlServer:
        return static_cast<DbType>(value);
    }
    return DbType::None;
}

// The integer a kind is stored and transmitted as.
constexpr std::int32_t DbTypeToInt(DbType kind) noexcept {
    return static_cast<std::int32_t>(kind);
}

} // namespace core
