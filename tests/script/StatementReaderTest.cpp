// How a script is cut into statements.
#include "script/StatementReader.h"

#include "script/ScriptStream.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs scripts from memory and from disk through StatementReader and compares the statements it
// cuts, each with its first and last line number. CutAll does the reading for most tests, and the
// table of cases holds small scripts that each fix one rule. Lines inside a statement come back
// joined by CR LF, whichever line end the script uses, so the expected texts are written that way.
// The later tests read streams directly to check the size limit, read errors and files that cannot
// be opened.
struct Cut {
    std::string text;
    int first;
    int last;
    bool operator==(const Cut&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it in failure messages. CR and LF
// are spelled out because a cut that differs only in its line ends would otherwise look equal.
void PrintTo(const Cut& c, std::ostream* os) {
    std::string shown;
    for (char ch : c.text) {
        shown += ch == '\r'   ? std::string("\\r")
                 : ch == '\n' ? std::string("\\n")
                              : std::string(1, ch);
    }
    *os << "{\"" << shown << "\", " << c.first << ", " << c.last << "}";
}

// Drives the reader the way a run does: only while the input is not at end of
// file, stopping when it runs out or at a lone ";", which is kept as an empty
// cut.
std::vector<Cut> CutAll(script::ScriptStream input) {
    // One reader serves the whole script. FirstLine and LastLine describe the statement just read,
    // so they are taken before the next call.
    script::StatementReader reader;
    std::vector<Cut> cuts;
    std::string statement;
    while (!input.Eof()) {
        if (!reader.ReadNextStatement(input, statement)) {
            break;
        }
        cuts.push_back({statement, reader.FirstLine(), reader.LastLine()});
        if (statement.empty()) {
            break;
        }
        // A reader that kept returning text without moving forward would loop here forever; the
        // cap turns that into a failed test.
        if (cuts.size() > 10000) {
            ADD_FAILURE() << "the reader does not come to an end";
            break;
        }
    }
    return cuts;
}

std::vector<Cut> CutAll(const std::string& script) {
    return CutAll(script::ScriptStream::FromBytes(script));
}

TEST(StatementReaderTest, WorkedExample) {
    const std::string script = "/* create the table */\n"
                               "\n"
                               "CREATE TABLE T (A TEXT(10));\n"
                               "INSERT INTO T VALUES ('x;\n"
                               "y');\n"
                               "UPDATE T\n"
                               "SET A = 'it''s'\n"
                               "go\n"
                               "DELETE FROM T;\n"
                               "GO\n"
                               "SELECT A\n"
                               "FROM T\n";
    const std::vector<Cut> expected = {
        {"CREATE TABLE T (A TEXT(10))", 3, 3},
        {"INSERT INTO T VALUES ('x;\r\ny')", 4, 5},
        {"UPDATE T\r\nSET A = 'it''s'", 6, 8},
        {"DELETE FROM T", 9, 9},
        {"GO", 10, 10},
        {"SELECT A\r\nFROM T\r\n", 11, 12},
    };
    EXPECT_EQ(CutAll(script), expected);
    // CR LF files read exactly like LF files.
    std::string crlf;
    // The CR of a CR LF pair must not be kept as text, or the joins would come back as CR CR LF.
    for (char c : script) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(CutAll(crlf), expected);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The script is a std::string, not a C string, so that a row can hold a NUL byte.
struct ReaderCase {
    const char* name;
    std::string script;
    std::vector<Cut> cuts;
};

class ReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, Cuts) {
    EXPECT_EQ(CutAll(GetParam().script), GetParam().cuts);
}

// A ";" ends a statement only as the last character of a line and outside quotes. Quotes are
// counted even on comment lines inside a statement: in BlankAndCommentLinesInsideStay the
// apostrophe of "it's" opens a quote, the one on the next line closes it, and only then does the
// ";" count.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReaderCases,
    ::testing::Values(
        ReaderCase{"SemicolonThenBlankDoesNotEnd", "a; \nb;\n", {{"a; \r\nb", 1, 2}}},
        ReaderCase{"SemicolonInsideLineDoesNotEnd", "a; b\nc;\n", {{"a; b\r\nc", 1, 2}}},
        ReaderCase{
            "TerminatorsInsideQuotesDoNotCount", "x 'a;\nGO\nb';\n", {{"x 'a;\r\nGO\r\nb'", 1, 3}}},
        ReaderCase{
            "UnclosedQuoteRunsToTheEnd", "x 'a;\nGO\ny;\n", {{"x 'a;\r\nGO\r\ny;\r\n", 1, 3}}},
        ReaderCase{"LowerCaseGoAsFirstLineIsNoTerminator", "go\nx\nGO\n", {{"go\r\nx", 1, 3}}},
        ReaderCase{"LaterGoInAnyCaseEnds", "a\nGo\nb;\n", {{"a", 1, 2}, {"b", 3, 3}}},
        ReaderCase{"GoWithBlankOrSemicolonIsNoGoLine", "a\nGO \nGO;\n", {{"a\r\nGO \r\nGO", 1, 3}}},
        ReaderCase{"BlankAndCommentLinesInsideStay",
                   "a\n\n/* it's\n';\n",
                   {{"a\r\n\r\n/* it's\r\n'", 1, 4}}},
        ReaderCase{
            "OnlyFirstLineOfLongCommentIsSkipped", "/* one\ntwo */\nx;\n", {{"two */\r\nx", 2, 3}}},
        ReaderCase{"DoubleSemicolonLosesOne", "a;;\n", {{"a;", 1, 1}}},
        ReaderCase{"DashDashIsAnOrdinaryLine", "-- c\nx;\n", {{"-- c\r\nx", 1, 2}}},
        ReaderCase{"LastStatementWithoutTerminatorOrLineEnd", "a;\nb", {{"a", 1, 1}, {"b", 2, 2}}},
        ReaderCase{"TrailingBlankAndCommentLinesYieldNothing", "a;\n\n/* x\n\n", {{"a", 1, 1}}},
        ReaderCase{"EmptyScript", "", {}}, ReaderCase{"OnlyBlankLines", "\n\n\n", {}},
        ReaderCase{"LoneSemicolonIsAnEmptyStatement", "a;\n\n;\nb;\n", {{"a", 1, 1}, {"", 3, 3}}},
        ReaderCase{
            "SemicolonLineInsideAStatementEndsIt", "a\n;\nb;\n", {{"a\r\n", 1, 2}, {"b", 3, 3}}},
        ReaderCase{"ByteOrderMarkIsNoPartOfTheFirstLine",
                   "\xEF\xBB\xBFGO\nx;\n",
                   {{"GO", 1, 1}, {"x", 2, 2}}},
        ReaderCase{
            "ByteOrderMarkOnlyAtTheVeryStart", "a\n\xEF\xBB\xBF;\n", {{"a\r\n\xEF\xBB\xBF", 1, 2}}},
        ReaderCase{"CrOnlyLineEndsAreOneLine", "a;\rb;\r", {{"a;\rb;\r", 1, 1}}},
        ReaderCase{"NulBytesAreKept", std::string("a\0b;\n", 5), {{std::string("a\0b", 3), 1, 1}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(StatementReaderTest, LongLinesAndStatementsAreReadWhole) {
    // Lines and statements far past any buffer size, across the stream's
    // own read chunks, come back byte for byte.
    nrv::test::TempDir dir;
    // With its ";" the first line is 200000 bytes long.
    const std::string exact(199999, 'x');
    const std::string huge = "SELECT '" + std::string(3'000'000, 'y') + "'";
    std::string many;
    for (int i = 0; i < 30000; ++i) {
        many += "line " + std::to_string(i) + "\n";
    }
    many += "end;";
    const auto path = dir.WriteFile("long.sql", exact + ";\n" + huge + ";\n" + many + "\n");
    script::ScriptStream input;
    ASSERT_TRUE(input.Open(path.string()));
    const std::vector<Cut> cuts = CutAll(std::move(input));
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_EQ(cuts[0].text, exact);
    EXPECT_EQ(cuts[1].text, huge);
    std::string joined;
    for (int i = 0; i < 30000; ++i) {
        joined += "line " + std::to_string(i) + "\r\n";
    }
    // The file holds bare line feeds, yet the joins are CR LF; only the ";" after "end" is
    // dropped.
    EXPECT_EQ(cuts[2].text, joined + "end");
    EXPECT_EQ(cuts[2].first, 3);
    EXPECT_EQ(cuts[2].last, 30003);
}

TEST(StatementReaderTest, AStatementOverTheLimitIsRefusedWhole) {
    // With a limit of 10 bytes: CR LF joins count, the final ";" does not, a
    // "GO" line that ends a statement can always follow it.
    struct LimitCase {
        std::string script;
        std::vector<Cut> accepted; // before the refusal, if any
        int refusedAt;             // 0: the script reads to its end
    };
    // "0123" and "5678" take 4 + 2 + 4 = 10 bytes and fit, while "01234" and "5678" take 11 and do
    // not. "go;" is no GO line, so it counts as text and breaks the limit. In the last row the
    // first line has 9 bytes, and the first join already makes 11.
    const LimitCase cases[] = {
        {"0123456789;\nx;\n", {{"0123456789", 1, 1}, {"x", 2, 2}}, 0},
        {"0123\n5678;\n", {{"0123\r\n5678", 1, 2}}, 0},
        {"0123456789\nGO\n", {{"0123456789", 1, 2}}, 0},
        {"a;\n0123456789A;\nb;\n", {{"a", 1, 1}}, 2},
        {"01234\n5678;\n", {}, 1},
        {"0123456789\ngo;\n", {}, 1},
        {"\n/* c */\n0123456789AB", {}, 3},
        {"x 'quoted\n\n\n\n\n", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        script::ScriptStream input = script::ScriptStream::FromBytes(c.script);
        script::StatementReader reader(10);
        std::vector<Cut> cuts;
        std::string statement;
        // The loop ends either at the end of the input or at a refusal; Failed tells the two apart
        // afterwards. After a refusal nothing more is read, so "b" in the fourth row is not cut.
        while (!input.AtEnd() && reader.ReadNextStatement(input, statement)) {
            cuts.push_back({statement, reader.FirstLine(), reader.LastLine()});
        }
        EXPECT_EQ(cuts, c.accepted);
        EXPECT_EQ(input.Failed(), c.refusedAt != 0);
        if (c.refusedAt != 0) {
            EXPECT_TRUE(statement.empty()) << "no part of it is kept";
            EXPECT_EQ(input.FailureText(),
                      "The statement that begins at line " + std::to_string(c.refusedAt) +
                          " is longer than 10 bytes, the most a statement may hold; it was not "
                          "run");
        }
    }
}

TEST(StatementReaderTest, AStreamWithoutLineEndsStopsAtTheLimit) {
    // /dev/zero never ends and has no line feed: reading stops once the
    // statement passes the limit, with memory to match.
    script::ScriptStream input;
    ASSERT_TRUE(input.Open("/dev/zero"));
    script::StatementReader reader(3 << 20);
    std::string statement;
    EXPECT_FALSE(reader.ReadNextStatement(input, statement));
    EXPECT_TRUE(input.Failed());
    EXPECT_TRUE(input.LineTooLong());
    EXPECT_TRUE(statement.empty());
    // The limit is 3 MiB, so a string that had grown close to it and was merely cleared would
    // still hold more than the 1 MiB allowed here.
    EXPECT_EQ(statement.capacity() < (1u << 20), true);
}

TEST(StatementReaderTest, ReadErrorFailsTheStreamWithoutLooping) {
    // Reading /proc/self/mem at offset 0 fails with EIO: a real read error.
    script::ScriptStream input;
    ASSERT_TRUE(input.Open("/proc/self/mem"));
    script::StatementReader reader;
    std::string statement;
    // The result is not looked at; the state left behind is what counts. The stream has failed but
    // is not at end of file, so a loop that tests Eof alone would not stop on it.
    reader.ReadNextStatement(input, statement);
    EXPECT_TRUE(input.Failed());
    EXPECT_FALSE(input.Eof());
    EXPECT_TRUE(statement.empty());
}

TEST(ScriptStreamTest, OpenRefusesMissingFilesAndFolders) {
    nrv::test::TempDir dir;
    script::ScriptStream input;
    EXPECT_FALSE(input.Open((dir.Path() / "missing.sql").string()));
    EXPECT_FALSE(input.OpenError().empty());
    // On Linux a folder can be opened for reading and only the read fails, so refusing it takes
    // more than a failed open.
    EXPECT_FALSE(input.Open(dir.Path().string()));
    EXPECT_FALSE(input.OpenError().empty());
    // The same stream is opened again after two failures, so the earlier error text has to be
    // gone.
    EXPECT_TRUE(input.Open(dir.WriteFile("s.sql", "SELECT 1;").string()));
    EXPECT_TRUE(input.OpenError().empty());
}

} // namespace
