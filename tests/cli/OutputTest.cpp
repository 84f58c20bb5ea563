// What a reader of nrvsqldivevi-cli's streams gets: log lines that hold line
// feeds of their own still read back one for one, and a summary of many
// failures stays short.
#include "cli/RunReport.h"
#include "cli/StdoutLog.h"
#include "script/ScriptRunner.h"
#include "support/OdbcSandbox.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using nrv::test::OdbcSandbox;
using Lines = std::vector<std::string>;

namespace {

// The reader's side of the output, as the README describes it.
Lines Decode(const std::string& stream) {
    // Log lines found so far. The newest stays open, because a continuation in the stream is added
    // to its end.
    Lines lines;
    std::size_t start = 0;
    while (start < stream.size()) {
        std::size_t end = stream.find('\n', start);
        // A last line without a line feed runs to the end of the stream; start then becomes size +
        // 1, which ends the loop.
        if (end == std::string::npos) {
            end = stream.size();
        }
        std::string line = stream.substr(start, end - start);
        start = end + 1;
        // The mark is two characters, bar and space: they are dropped and the line feed they stand
        // for is put back, so "a", "| b" becomes "a\nb". With no line before it to continue, such
        // a line is taken as plain.
        if (line.starts_with("| ") && !lines.empty()) {
            lines.back() += "\n" + line.substr(2);
        } else if (line.starts_with("\\")) {
            // Just one backslash goes: "\|x" gives "|x", and "\\c" gives "\c".
            lines.push_back(line.substr(1));
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

// Sends the lines through StdoutLog into a temporary file and returns the bytes it wrote. The
// flush has to come before the rewind, or text still buffered could be missing from what is read.
std::string Written(const Lines& lines) {
    std::FILE* file = std::tmpfile();
    cli::StdoutLog log(file);
    for (const auto& line : lines) {
        log.AppendLine(line);
    }
    EXPECT_TRUE(log.Flush());
    std::rewind(file);
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, n);
    }
    std::fclose(file);
    return out;
}

TEST(OutputTest, LinesWithLineFeedsOfTheirOwnReadBackOneForOne) {
    // The hard ones are text that looks like a mark or an escape already, and a line feed at the
    // very end, which must come back as an empty continuation rather than vanish.
    const Lines cases = {"plain",
                         "SELECT 1\r\nFROM t",
                         "ERROR: server closed the connection unexpectedly\n\tThis probably "
                         "means the server terminated abnormally",
                         "|starts like a continuation",
                         "\\starts with the escape",
                         "| and\n| again\n",
                         "\n",
                         "",
                         "            "};
    const std::string out = Written(cases);
    EXPECT_EQ(Decode(out), cases) << out;
    // Each log line starts an output line that no continuation mark begins.
    EXPECT_NE(out.find("SELECT 1\r\n| FROM t\n"), std::string::npos) << out;
    // A bar without a space would read back correctly even unescaped, yet the writer is held to
    // escaping it.
    EXPECT_NE(out.find("\n\\|starts like"), std::string::npos) << out;
}

TEST(OutputTest, TheCommandLinesOutputReadsBackAsTheRunsLog) {
    nrv::test::TempDir dir;
    // The first statement yields a value with a line feed followed by a bar, the failing second
    // one spans two lines, and the third yields a value that begins with a bar.
    const std::string script = dir.WriteFile("s.sql", "SELECT 'a' || char(10) || '| b' AS v,\n"
                                                      "  '\\c' AS w;\n"
                                                      "SELEC\n1;\n"
                                                      "SELECT '|x' AS v;\n")
                                   .string();
    OdbcSandbox::Instance().SetSqliteDsn("output_here", dir / "here.db");
    nrv::test::RecordingLog here;
    script::ScriptRunner runner(here);
    runner.RunScript(script, core::DbTypeDsn, "output_here", "", core::DbTypeSqlServer, "", "");

    OdbcSandbox::Instance().SetSqliteDsn("output_cli", dir / "cli.db");
    const std::string outFile = (dir / "out.txt").string();
    const std::string command = std::string(NRV_CLI_PATH) + " --dsn output_cli " + script +
                                " < /dev/null > " + outFile + " 2> /dev/null";
    // system() returns a wait status with the exit code in its second byte: 256 >> 8 is 1, the
    // status for a failed statement.
    EXPECT_EQ(std::system(command.c_str()) >> 8, 1);
    const Lines cli = Decode(nrv::test::ReadFile(outFile));
    ASSERT_EQ(cli.size(), here.lines.size());
    for (std::size_t i = 0; i < cli.size(); ++i) {
        // Durations differ between the two runs, so these lines are only counted, not compared.
        if (!here.lines[i].starts_with("Time taken to run: ")) {
            EXPECT_EQ(cli[i], here.lines[i]);
        }
    }
    EXPECT_EQ(here.lines[2], "a\n| b, \\c");
}

TEST(OutputTest, ASummaryOfManyFailuresNamesTheFirstAndCountsTheRest) {
    script::RunSummary summary;
    summary.statementsRun = 100000;
    for (int i = 1; i <= 100000; ++i) {
        summary.failed.push_back({i, 2 * i - 1, 2 * i});
    }
    const std::string text = cli::SummaryText(summary);
    // Ten are named, which leaves 100000 - 10 = 99990 to count.
    EXPECT_EQ(text, "nrvsqldivevi-cli: 100000 statement(s) run, 100000 failed: statement 1 "
                    "(lines 1-2), statement 2 (lines 3-4), statement 3 (lines 5-6), statement 4 "
                    "(lines 7-8), statement 5 (lines 9-10), statement 6 (lines 11-12), statement "
                    "7 (lines 13-14), statement 8 (lines 15-16), statement 9 (lines 17-18), "
                    "statement 10 (lines 19-20) and 99990 more\n");

    // At exactly the limit nothing is left over, so the count must disappear rather than read "0
    // more".
    summary.failed.resize(cli::kNamedFailures);
    EXPECT_EQ(cli::SummaryText(summary).find("more"), std::string::npos);
}

} // namespace
