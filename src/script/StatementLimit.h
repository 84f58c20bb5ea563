// The most a statement may hold. A script is read one statement at a time
// and each statement is held whole while it runs, so this bounds what one
// statement can cost in memory: a longer one is refused, never cut.
#pragma once

#include <cstddef>

namespace script {

// 1 GiB of statement text, its CR LF joins included, its final ";" not.
inline constexpr std::size_t kMaxStatementBytes = std::size_t{1} << 30;

} // namespace script
