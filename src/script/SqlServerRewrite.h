// Rewrites of Access-style SQL into what SQL Server accepts, applied to the
// statements of a SQL Server run.
#pragma once

#include <string>

namespace script {

// Applies, in this order and each to every occurrence: "DELETE *" -> "DELETE ",
// " TRUE" -> "1", " FALSE" -> "0", " MOD " -> " % ". Only code is rewritten,
// read as SQL Server reads it: single-quoted literals, [bracketed] and
// "double-quoted" names, -- comments to the end of the line and (nested)
// /* ... */ comments stay as written, and an apostrophe in a comment or a name
// opens no literal. TRUE / FALSE only count as whole words, so 'IS TRUE' and
// TRUE_FLAG stay as written.
std::string RewriteForSqlServer(const std::string& text);
// The same, on the text itself: every rewrite shortens it, so no second copy
// of a large statement is made.
void RewriteForSqlServerInPlace(std::string& text);

} // namespace script
