// The text rules of statement execution: SQL Server rewrites, the elapsed-time
// format and how an exception's message becomes one log line.
#include "script/ScriptRunner.h"
#include "script/SqlServerRewrite.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(SqlServerRewriteTest, RewritesOutsideLiteralsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"DELETE * FROM t WHERE f = TRUE", "DELETE  FROM t WHERE f =1"},
        {"UPDATE t SET a = FALSE, b = TRUE", "UPDATE t SET a =0, b =1"},
        {"SELECT x MOD 2 FROM t", "SELECT x % 2 FROM t"},
        {"SELECT * FROM t WHERE f=TRUE", "SELECT * FROM t WHERE f=TRUE"},
        {"SELECT * FROM t WHERE f = true", "SELECT * FROM t WHERE f = true"},
        // Quoted text and longer words stay as written.
        {"INSERT INTO t VALUES ('IS TRUE', ' MOD ', 'DELETE *')",
         "INSERT INTO t VALUES ('IS TRUE', ' MOD ', 'DELETE *')"},
        {"SELECT * FROM t WHERE a = TRUE_FLAG OR b = FALSE2",
         "SELECT * FROM t WHERE a = TRUE_FLAG OR b = FALSE2"},
        {"SELECT 'it''s TRUE' WHERE a = TRUE", "SELECT 'it''s TRUE' WHERE a =1"},
        {"WHERE a = TRUE\r\nAND b = FALSE)", "WHERE a =1\r\nAND b =0)"},
        // Rules apply in table order: TRUE goes before MOD can take its blank.
        {"SELECT x MOD TRUE", "SELECT x MOD1"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(script::RewriteForSqlServer(in), out) << in;
    }
}

TEST(SqlServerRewriteTest, CommentsAndNamesAreNoLiterals) {
    // An apostrophe in a comment or a name opens no literal; comments and
    // names stay as written; "--" and "/*" inside a literal open no comment.
    const std::pair<std::string, std::string> cases[] = {
        {"UPDATE t SET a = 1 -- it's the flag\r\nWHERE f = TRUE",
         "UPDATE t SET a = 1 -- it's the flag\r\nWHERE f =1"},
        {"DELETE * FROM t /* don't */ WHERE x MOD 2 = 0 AND f = FALSE",
         "DELETE  FROM t /* don't */ WHERE x % 2 = 0 AND f =0"},
        {"SELECT 1 -- a = TRUE\nWHERE b = TRUE", "SELECT 1 -- a = TRUE\nWHERE b =1"},
        {"SELECT 1 /* outer /* it's nested */ still TRUE */ WHERE b = TRUE",
         "SELECT 1 /* outer /* it's nested */ still TRUE */ WHERE b =1"},
        {"SELECT '--' WHERE a = TRUE", "SELECT '--' WHERE a =1"},
        {"SELECT '/*' WHERE a = TRUE /* */", "SELECT '/*' WHERE a =1 /* */"},
        {"SELECT [it's MOD ]]x] WHERE a = TRUE", "SELECT [it's MOD ]]x] WHERE a =1"},
        {"SELECT \"it's \"\" TRUE\" WHERE a = TRUE", "SELECT \"it's \"\" TRUE\" WHERE a =1"},
        // A comment left open runs to the end: nothing after it is code.
        {"SELECT 1 /* a = TRUE", "SELECT 1 /* a = TRUE"},
        {"a -/ TRUE */ FALSE", "a -/1 */0"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(script::RewriteForSqlServer(in), out) << in;
    }
}

TEST(FormatElapsedTest, HoursWithinTheDayMinutesSeconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00:00"},     {3725, "01:02:05"}, {86399, "23:59:59"},
        {90061, "01:01:01"}, {-5, "00:00:-5"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(script::ScriptRunner::FormatElapsed(seconds), text) << seconds;
    }
}

TEST(GetExceptionTextTest, LineFeedsBecomeOneLine) {
    EXPECT_EQ(script::ScriptRunner::GetExceptionText(std::runtime_error("a\n\tb\nc")), "a\rbc");
    EXPECT_EQ(
        script::ScriptRunner::GetExceptionText(std::runtime_error(std::string(3000, 'm'))).size(),
        2047u);
}

} // namespace
