// Rewrites of Access-style SQL into what SQL Server accepts, applied to the
// statements of a SQL Server run.
#pragma once

#include <string>

namespace script {

// Applies, in this order and each to every occurrence: "DELETE *" -> "DELETE ",
// " TRUE" -> "1", " FALSE" -> "0", " MOD " -> " % ". Text inside single-quoted
// literals is left alone, and TRUE / FALSE only count as whole words, so
// 'IS TRUE' and TRUE_FLAG stay as written.
std::string RewriteForSqlServer(const std::string& text);

} // namespace script
