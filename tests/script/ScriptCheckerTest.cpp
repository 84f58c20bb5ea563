// What --check warns of, for each reader: the line, and what the warning
// says will happen.
#include "script/ScriptChecker.h"

#include "script/ScriptStream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using core::ScriptDialect;

// Runs scripts through the checker under a chosen dialect and compares the warnings by position:
// the line must be equal, the text need only contain the expected fragment. ExpectWarnings gets
// its list from CheckAll, which gathers what each call reports until the script ends. An empty
// expected list is a check too: it demands that the script draws no warning.
struct Expected {
    int line;
    std::string says;
};

// Stream and checker are new for each script, so an open quote or body in one cannot affect the
// next.
std::vector<script::ScriptWarning> CheckAll(ScriptDialect dialect, const std::string& script) {
    script::ScriptStream input = script::ScriptStream::FromBytes(script);
    script::ScriptChecker checker(dialect);
    std::vector<script::ScriptWarning> all;
    std::vector<script::ScriptWarning> warnings;
    std::string statement;
    for (int calls = 0; !checker.AtEnd(input) && calls < 1000; ++calls) {
        const bool read = checker.ReadNextStatement(input, statement, warnings);
        // Collected before the stop test below, because the call that ends the script with an
        // empty statement or a failed read can bring warnings of its own.
        all.insert(all.end(), warnings.begin(), warnings.end());
        if (!read || statement.empty()) {
            break;
        }
    }
    return all;
}

// The sizes are asserted first because the loop uses one index for both lists. A failed ASSERT
// leaves only this helper, so the calling test still goes on to its next script.
void ExpectWarnings(ScriptDialect dialect, const std::string& script,
                    const std::vector<Expected>& expected) {
    SCOPED_TRACE(script);
    const std::vector<script::ScriptWarning> found = CheckAll(dialect, script);
    ASSERT_EQ(found.size(), expected.size()) << (found.empty() ? "" : found[0].text);
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].line, expected[i].line) << found[i].text;
        EXPECT_NE(found[i].text.find(expected[i].says), std::string::npos) << found[i].text;
    }
}

TEST(ScriptCheckerTest, WarnsWhereTheProgramsReaderCutsOtherwiseThanMeant) {
    const ScriptDialect d = ScriptDialect::Default;
    ExpectWarnings(d, "SELECT 1;  \nSELECT 2;\n", {{1, "followed by blanks"}});
    ExpectWarnings(d, "SELECT 1; -- note\nSELECT 2;\n", {{1, "followed by a comment"}});
    // The ";" inside 'a;' is quoted and does not count; the one warning is for the second, which
    // has SQL after it.
    ExpectWarnings(d, "SELECT 'a;'; SELECT 'b';\n", {{1, "more SQL after a \";\""}});
    // One warning for a body, not one for each of its pieces.
    ExpectWarnings(d,
                   "CREATE FUNCTION f(i int) RETURNS int AS $$\nBEGIN\n  RETURN i + 1;\nEND;\n"
                   "$$ LANGUAGE plpgsql;\nSELECT 1;\n",
                   {{3, "inside the $$ body begun at line 1"}});
    ExpectWarnings(d,
                   "CREATE TRIGGER trg AFTER INSERT ON t\nBEGIN\n  UPDATE x SET n = n + 1;\n"
                   "  UPDATE y SET n = 1;\nEND;\n",
                   {{3, "inside the BEGIN ... END body begun at line 2"}});
    // A count or even one trailing blank keeps GO from being a separator.
    ExpectWarnings(d, "UPDATE t SET a = 1\nGO 2\nUPDATE t SET a = 2\nGO \n",
                   {{2, "no GO line"}, {4, "no GO line"}});
    // The ";" has already ended the statement, so GO starts a new one. After an unterminated
    // statement it would be the separator.
    ExpectWarnings(d, "SELECT 1;\nGO\n", {{2, "runs as a statement of its own"}});
    ExpectWarnings(d, "go\nSELECT 1;\n", {{1, "lower case"}});
    ExpectWarnings(d, "SELECT 'x;\nGO\n", {{1, "never closed"}});
    ExpectWarnings(d, "-- don't\nSELECT 1;\n", {{1, "apostrophe in this comment"}});
    // Its quote then pairs with the next one, and the last is left open.
    ExpectWarnings(d, "SELECT 1;\nSELECT 2 /* it's */\nFROM t;\nSELECT 'x';\n",
                   {{2, "apostrophe in this comment opens a quote"}, {4, "never closed"}});
    // Apostrophes in pairs leave the reader as it was.
    ExpectWarnings(d, "SELECT 1 -- 'a' b; c\n;\nSELECT 2;\n", {});
    ExpectWarnings(d, "SELECT 1;\n;\nSELECT 2;\n\nSELECT 3;\n", {{2, "so lines 3 to 5 never run"}});
}

// Rows are listed only for text holding "SELECT " in capitals with a blank after it, so a line end
// after SELECT is not enough, while INSERT ... SELECT * passes. The line given is that of the
// keyword, not of the statement's start.
TEST(ScriptCheckerTest, WarnsOfRowsThatWillNotBeListed) {
    for (ScriptDialect d : {ScriptDialect::Default, ScriptDialect::PostgreSql}) {
        ExpectWarnings(d, "select 1;\n", {{1, "write SELECT in capitals"}});
        ExpectWarnings(d, "SELECT\n  1;\n", {{1, "write SELECT in capitals"}});
        ExpectWarnings(d, "/* list */\nVALUES (1);\n", {{2, "begins with VALUES"}});
        ExpectWarnings(d, "INSERT INTO t\nVALUES (1) RETURNING id;\n", {{2, "RETURNING"}});
        ExpectWarnings(d, "SELECT 1;\nINSERT INTO t SELECT * FROM u;\n", {});
    }
}

// The first script joins shapes that the default rules warn of: two statements on a line, a
// trailing comment, a lone ";" and a $$ body. These rules cut them as meant, so nothing is
// reported. A plain BEGIN ... END body is still cut at its inner ";" and keeps its warning.
TEST(ScriptCheckerTest, WarnsUnderPostgreSqlRulesOnlyOfWhatTheyCutOtherwise) {
    const ScriptDialect pg = ScriptDialect::PostgreSql;
    ExpectWarnings(pg,
                   "SELECT 1;  SELECT 2; -- c\n;\nCREATE FUNCTION f() RETURNS int AS $$\nBEGIN\n"
                   "  RETURN 1;\nEND;\n$$ LANGUAGE plpgsql;\nSELECT 3;\n",
                   {});
    ExpectWarnings(pg, "CREATE TRIGGER t AFTER INSERT ON x BEGIN\n UPDATE y SET n = 1;\nEND;\n",
                   {{2, "BEGIN ... END body begun at line 1"}});
    ExpectWarnings(pg, "SELECT 1;\nGO\nSELECT 2;\n", {{2, "know no GO"}});
    ExpectWarnings(pg, "SELECT 1;\nSELECT $$x;\n", {{2, "dollar quote opened in this line"}});
}

// Guards against false alarms with near misses: a quoted ";", a doubled apostrophe, BEGIN
// TRANSACTION and a CASE ... END that are no bodies, and a GO that properly ends an UPDATE without
// ";".
TEST(ScriptCheckerTest, AnOrdinaryScriptGetsNoWarning) {
    ExpectWarnings(ScriptDialect::Default,
                   "/* setup */\n\nCREATE TABLE t (a INT, b TEXT);\nINSERT INTO t VALUES (1, "
                   "'x; y');\nBEGIN TRANSACTION;\nUPDATE t\nSET b = 'it''s'\nGO\nSELECT CASE WHEN "
                   "a = 1 THEN 'one' END FROM t;\nCOMMIT;\nDROP TABLE t;\n",
                   {});
}

} // namespace
