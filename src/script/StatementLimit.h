// The most a statement may hold. A script is read one statement at a time
// and each statement is held whole while it runs, so this bounds what one
// statement can cost in memory: a longer one is refused, never cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace script {

// 1 GiB of statement text, its CR LF joins included, its final ";" not.
inline constexpr std::size_t kMaxStatementBytes = std::size_t{1} << 30;

// Only a statement holding "SELECT " (in capitals, a blank after it) is run
// as a query and has its rows listed; every other runs as a non-query.
inline bool RunsAsQuery(std::string_view statement) {
    return statement.find("SELECT ") != std::string_view::npos;
}

// Why a statement over `limit` bytes that begins at `firstLine` is refused.
inline std::string TooLongStatement(int firstLine, std::size_t limit) {
    return "The statement that begins at line " + std::to_string(firstLine) + " is longer than " +
           std::to_string(limit) + " bytes, the most a statement may hold; it was not run";
}

} // namespace script
