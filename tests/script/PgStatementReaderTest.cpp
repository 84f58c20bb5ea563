// How --dialect postgresql cuts a script: psql's rules, the text as written.
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Feeds scripts held in memory to the PostgreSQL reader and compares the pieces it gives back,
// text and line span together. CutAll drains a reader into a list of Cut values, which the table
// of cases checks in one comparison through the defaulted equality; PrintTo makes a mismatch
// readable. The limit test drives the reader by hand instead, since it has to look at the stream's
// failure state after the refusal.
struct Cut {
    std::string text;
    int first;
    int last;
    bool operator==(const Cut&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Cut;
// without it a mismatch would print as raw bytes.
void PrintTo(const Cut& c, std::ostream* os) {
    *os << "{\"" << c.text << "\", " << c.first << ", " << c.last << "}";
}

// The line numbers belong to the statement just read, so they are taken before the next read. A
// read that fails just ends the loop: here a refusal would show only as a shorter list.
std::vector<Cut> CutAll(const std::string& script, std::size_t limit = script::kMaxStatementBytes) {
    script::ScriptStream input = script::ScriptStream::FromBytes(script);
    const auto reader = script::MakeScriptReader(core::ScriptDialect::PostgreSql, limit);
    std::vector<Cut> cuts;
    std::string statement;
    while (!reader->AtEnd(input) && reader->ReadNextStatement(input, statement)) {
        cuts.push_back({statement, reader->FirstLine(), reader->LastLine()});
        // A reader that stops advancing becomes a test failure at the 1001st piece, not a hang.
        if (cuts.size() > 1000) {
            ADD_FAILURE() << "the reader does not come to an end";
            break;
        }
    }
    return cuts;
}

TEST(PgStatementReaderTest, CutsAsPsqlDoes) {
    struct Case {
        const char* why;
        std::string script;
        std::vector<Cut> cuts;
    };
    const std::vector<Case> cases = {
        {"several statements on a line, the last line without a line end",
         "SELECT 1; SELECT 2;  -- note\nSELECT 3; SELECT 4;",
         {{"SELECT 1", 1, 1}, {"SELECT 2", 1, 1}, {"SELECT 3", 2, 2}, {"SELECT 4", 2, 2}}},
        {"leading blanks and -- comments are not sent, a leading /* */ is",
         "-- a\n\n   /* b; */ SELECT 1;\n",
         {{"/* b; */ SELECT 1", 3, 3}}},
        {"pieces of only comments, and lone \";\", are no statements",
         ";\n/* x */;\n;;\n-- y\nSELECT 1;\n-- the end\n",
         {{"SELECT 1", 5, 5}}},
        {"CR LF line ends are kept as written",
         "SELECT 'a\r\nb';\r\nSELECT 2\r\n",
         {{"SELECT 'a\r\nb'", 1, 2}, {"SELECT 2\r", 3, 3}}},
        {"a \";\" inside parentheses ends nothing",
         "SELECT (1\n;\n); SELECT 2;",
         {{"SELECT (1\n;\n)", 1, 3}, {"SELECT 2", 3, 3}}},
        {"quotes of every kind",
         "SELECT $t$;$t$, E'\\';', 'C:\\', \"a;b\", U&\"c;\", $$ $t$; $$;\nSELECT 2;",
         {{"SELECT $t$;$t$, E'\\';', 'C:\\', \"a;b\", U&\"c;\", $$ $t$; $$", 1, 1},
          {"SELECT 2", 2, 2}}},
        {"a $ inside a name opens no dollar quote",
         "SELECT a$b$ FROM t; SELECT 2;",
         {{"SELECT a$b$ FROM t", 1, 1}, {"SELECT 2", 1, 1}}},
        {"nested comments",
         "/* a /* b */ ; */ SELECT 1; /* c */",
         {{"/* a /* b */ ; */ SELECT 1", 1, 1}}},
        {"BEGIN ATOMIC bodies of functions and procedures stay whole",
         "CREATE PROCEDURE p() BEGIN ATOMIC SELECT 1; SELECT CASE WHEN true THEN 2 END; END; "
         "SELECT 3;",
         {{"CREATE PROCEDURE p() BEGIN ATOMIC SELECT 1; SELECT CASE WHEN true THEN 2 END; END", 1,
           1},
          {"SELECT 3", 1, 1}}},
        {"other BEGIN ... END bodies are cut, as psql cuts them",
         "CREATE TRIGGER t BEGIN SELECT 1; END;",
         {{"CREATE TRIGGER t BEGIN SELECT 1", 1, 1}, {"END", 1, 1}}},
        {"a quote left open runs to the end, GO and all",
         "SELECT 'x;\nGO\n",
         {{"SELECT 'x;\nGO", 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CutAll(c.script), c.cuts);
    }
}

// With a limit of 12, "SELECT 1" passes at 8 bytes, while "SELECT", a line end and '123456' come
// to 15. The statement is left empty, so a caller has no cut-off part that it could run.
TEST(PgStatementReaderTest, AStatementOverTheLimitIsRefusedWhole) {
    script::ScriptStream input = script::ScriptStream::FromBytes("SELECT 1;\nSELECT\n'123456';\n");
    const auto reader = script::MakeScriptReader(core::ScriptDialect::PostgreSql, 12);
    std::string statement;
    ASSERT_TRUE(reader->ReadNextStatement(input, statement));
    EXPECT_FALSE(reader->ReadNextStatement(input, statement));
    EXPECT_TRUE(statement.empty());
    EXPECT_TRUE(input.Failed());
    EXPECT_EQ(input.FailureText(), "The statement that begins at line 2 is longer than 12 bytes, "
                                   "the most a statement may hold; it was not run");
}

} // namespace
