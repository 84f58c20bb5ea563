// --junit and --json as their consumers read them: the JUnit file through
// junitparser (what CI servers' reporters parse), every JSON line through
// python's json.tool and jq. The log on standard output stays what it is
// without either option.
#include "CliRun.h"
#include "support/ChildProgram.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using nrv::test::ReadFile;

namespace {

using Result = nrv::test::CliResult;

// Gives each test a folder of its own with fixed report paths in it. A run writes the two reports
// there, and JUnit() and JsonLines() then read whatever the latest run left, so they must be
// called after it and before the next.
class ReportTest : public ::testing::Test {
protected:
    Result Run(const std::string& args) { return nrv::test::RunCliIn(dir_.Path(), args); }
    // The run with both reports, and the same run without them for its log.
    Result RunWithReports(const std::string& target, const std::string& script,
                          const std::string& extra = "") {
        // The file name matters: the JUnit suite is expected to carry it. Extra options are put
        // directly before the target, so they must end with a space.
        const auto path = dir_.WriteFile("upgrade.sql", script);
        return Run(extra + target + " --json " + Json().string() + " --junit " + Junit().string() +
                   " " + path.string());
    }
    std::filesystem::path Json() const { return dir_.Path() / "run.jsonl"; }
    std::filesystem::path Junit() const { return dir_.Path() / "report.xml"; }

    // What junitparser reads from the report, which xmllint accepts too.
    json JUnit() {
        // Checks that the XML is well formed before the Python reader sees it; the report's text
        // is shown if it is not.
        const std::string lint = "xmllint --noout " + Junit().string();
        EXPECT_EQ(std::system(lint.c_str()), 0) << ReadFile(Junit());
        const auto parsed = dir_.Path() / "junit.json";
        const std::string cmd = "/usr/bin/python3 " + std::string(NRV_SOURCE_DIR) +
                                "/tests/cli/read_junit.py " + Junit().string() + " > " +
                                parsed.string();
        // Should the reader fail, its output may be empty, and json::parse then throws, which
        // fails the test as well.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Junit());
        return json::parse(ReadFile(parsed));
    }
    // Every line of the JSON report, each accepted on its own by json.tool
    // and by jq, as jq gives it back.
    std::vector<json> JsonLines() {
        // With --json-lines each line is parsed by itself, so an object broken over two lines is
        // refused.
        const std::string tool =
            "/usr/bin/python3 -m json.tool --json-lines " + Json().string() + " > /dev/null";
        EXPECT_EQ(std::system(tool.c_str()), 0) << ReadFile(Json());
        const auto parsed = dir_.Path() / "jq.out";
        // The -c option prints each value on one line, and line feeds inside strings stay escaped,
        // so the output can be split at line feeds.
        const std::string jq = "jq -c . < " + Json().string() + " > " + parsed.string();
        EXPECT_EQ(std::system(jq.c_str()), 0) << ReadFile(Json());
        std::vector<json> lines;
        const std::string text = ReadFile(parsed);
        std::size_t at = 0;
        // Every value jq prints ends with a line feed, which the step past end counts on.
        while (at < text.size()) {
            const auto end = text.find('\n', at);
            lines.push_back(json::parse(text.substr(at, end - at)));
            at = end + 1;
        }
        // One object per line of the file as written.
        const std::string raw = ReadFile(Json());
        // jq does not care where lines break, so its output cannot show how the file was laid out.
        // Two objects on one line, or a last object without its line feed, would make this count
        // too small.
        EXPECT_EQ(static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n')), lines.size());
        return lines;
    }

    nrv::test::TempDir dir_;
};

TEST_F(ReportTest, StatementsAsCiServersAndJsonToolsReadThem) {
    OdbcSandbox::Instance().SetSqliteDsn("report_db", dir_.Path() / "report.db");
    const std::string script = "CREATE TABLE t (id INT, name VARCHAR(20));\n"
                               "INSERT INTO t VALUES (1, 'a < b & \"c\" ''d''');\n"
                               "SELECT id,\n  name\nFROM t;\n"
                               "SELEC 1;\n"
                               "SELECT 'x\xff\xfe' AS bad;\n"
                               // U+FFFE and U+FFFF: UTF-8, but no XML characters.
                               "SELECT 'y\xEF\xBF\xBE\xEF\xBF\xBF' AS nonchar;\n";
    const Result run = RunWithReports("--dsn report_db", script);
    // Status 1 means the run reached its end with a failed statement; a run that is cut short
    // gives 2 in the tests below.
    EXPECT_EQ(run.status, 1) << run.err;
    // The log is the one a run without reports writes.
    OdbcSandbox::Instance().SetSqliteDsn("report_db", dir_.Path() / "plain.db");
    // The DSN now points at a new database file. On the first one table t already exists, so
    // CREATE TABLE would fail and the logs would differ for a reason that has nothing to do with
    // the reports.
    const Result plain = Run("--dsn report_db " + (dir_.Path() / "upgrade.sql").string());
    // Durations are replaced on both sides. The dot does not match a line feed, so each
    // replacement stops at the end of its line.
    EXPECT_EQ(std::regex_replace(run.out, std::regex("Time taken to run: .*"), "T"),
              std::regex_replace(plain.out, std::regex("Time taken to run: .*"), "T"));
    EXPECT_EQ(run.err, plain.err);

    const json junit = JUnit();
    // Only the misspelt SELEC fails; the statements with odd bytes still succeed in SQLite.
    EXPECT_EQ(junit["tests"], 6);
    EXPECT_EQ(junit["failures"], 1);
    EXPECT_EQ(junit["errors"], 0);
    ASSERT_EQ(junit["suites"].size(), 1u);
    const json& suite = junit["suites"][0];
    EXPECT_EQ(suite["name"], "upgrade.sql");
    ASSERT_EQ(suite["cases"].size(), 6u);
    const json& cases = suite["cases"];
    EXPECT_EQ(cases[0]["name"], "statement 1 (line 1): CREATE TABLE t (id INT, name VARCHAR(20))");
    // The quotes, the ampersand and the angle bracket come back as written, which shows that they
    // were escaped in the XML attribute.
    EXPECT_EQ(cases[1]["name"], "statement 2 (line 2): INSERT INTO t VALUES (1, 'a < b & \"c\" "
                                "''d''')");
    // A name holds the first line of a statement only, with an ellipsis for the rest, and gives a
    // range of lines where a one-line statement gives a single number.
    EXPECT_EQ(cases[2]["name"], "statement 3 (lines 3\u20135): SELECT id, \u2026");
    // Each invalid byte is replaced on its own: two bytes, two replacement characters.
    EXPECT_EQ(cases[4]["name"], "statement 5 (line 7): SELECT 'x\uFFFD\uFFFD' AS bad");
    // Here a whole three-byte character is replaced by one, so six bytes also give two.
    EXPECT_EQ(cases[5]["name"], "statement 6 (line 8): SELECT 'y\uFFFD\uFFFD' AS nonchar");
    // A test case without a result is how JUnit states success.
    EXPECT_TRUE(cases[0]["results"].empty());
    ASSERT_EQ(cases[3]["results"].size(), 1u);
    EXPECT_EQ(cases[3]["results"][0]["kind"], "failure");
    EXPECT_EQ(cases[3]["results"][0]["message"],
              "Error : [SQLite]near \"SELEC\": syntax error (1)");
    EXPECT_EQ(cases[3]["results"][0]["text"], "Error : [SQLite]near \"SELEC\": syntax error (1)");
    for (const auto& c : cases) {
        EXPECT_GE(c["time"].get<double>(), 0.0);
    }
    // Seconds with milliseconds, as the file holds them.
    EXPECT_TRUE(std::regex_search(ReadFile(Junit()), std::regex("time=\"[0-9]+\\.[0-9]{3}\"")));

    const std::vector<json> lines = JsonLines();
    // One line for each of the six statements, then the summary.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2]["type"], "statement");
    EXPECT_EQ(lines[2]["statement"], 3);
    EXPECT_EQ(lines[2]["first_line"], 3);
    EXPECT_EQ(lines[2]["last_line"], 5);
    // The script has plain line feeds, but the reported text has CR LF between its lines.
    EXPECT_EQ(lines[2]["text"], "SELECT id,\r\n  name\r\nFROM t");
    EXPECT_EQ(lines[2]["outcome"], "ok");
    // The count is read together with rows_are: one row returned by the SELECT here, against rows
    // affected by the INSERT.
    EXPECT_EQ(lines[2]["rows"], 1);
    EXPECT_EQ(lines[2]["rows_are"], "returned");
    EXPECT_EQ(lines[1]["text"], "INSERT INTO t VALUES (1, 'a < b & \"c\" ''d''')");
    EXPECT_EQ(lines[1]["rows_are"], "affected");
    EXPECT_EQ(lines[3]["outcome"], "failed");
    EXPECT_EQ(lines[3]["errors"],
              json::array({"Error : [SQLite]near \"SELEC\": syntax error (1)"}));
    // Bytes that are not UTF-8 are replaced in JSON too, since JSON text has to be valid UTF-8.
    EXPECT_EQ(lines[4]["text"], "SELECT 'x\uFFFD\uFFFD' AS bad");
    EXPECT_TRUE(lines[0]["seconds"].is_number());
    // JSON carries them as they are.
    EXPECT_EQ(lines[5]["text"], "SELECT 'y\uFFFE\uFFFF' AS nonchar");
    // The whole object is compared, so a field added to the summary or missing from it fails here.
    EXPECT_EQ(lines[6], json::parse(R"({"type":"summary","statements_run":6,"failed":1,)"
                                    R"("ended":"finished","exit_status":1})"));
}

TEST_F(ReportTest, ACleanRunAndARunThatNeverReachedAStatement) {
    OdbcSandbox::Instance().SetSqliteDsn("report_clean", dir_.Path() / "clean.db");
    Result clean = RunWithReports("--dsn report_clean", "CREATE TABLE t (id INT);\n");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(JUnit()["failures"], 0);
    EXPECT_EQ(JUnit()["tests"], 1);
    EXPECT_EQ(JsonLines().back()["ended"], "finished");

    // Statements the run never read are not invented.
    Result none = RunWithReports("--dsn no_such_dsn", "SELECT 1;\n");
    // The data source does not exist, so no statement is reached and the status is 2 rather than
    // 1.
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(JUnit()["tests"], 0);
    // Both runs write to the same paths. A summary alone also proves that the lines of the clean
    // run before it were replaced, not added to.
    EXPECT_EQ(JsonLines(),
              std::vector<json>{json::parse(R"({"type":"summary","statements_run":0,"failed":0,)"
                                            R"("ended":"stopped","exit_status":2})")});
    // Nothing is left beside the reports.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        names.push_back(entry.path().filename().string());
    }
    for (const auto& name : names) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

TEST_F(ReportTest, PostgreSqlErrorsAndARunStoppedByALostConnection) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    pg->SetDsn("report_pg");
    // The third statement ends the server process of its own session, which stops the run there;
    // the fourth must not show up in either report.
    const Result run = RunWithReports("--dsn report_pg",
                                      "SELEC 1;\n"
                                      "SELECT 1 AS one;\n"
                                      "SELECT pg_terminate_backend(pg_backend_pid());\n"
                                      "SELECT 3 AS three;\n",
                                      "--session ");
    EXPECT_EQ(run.status, 2) << run.out;
    const json junit = JUnit();
    EXPECT_EQ(junit["tests"], 3);
    // A statement the server rejects is a failure, while the one at which the run stopped is an
    // error.
    EXPECT_EQ(junit["failures"], 1);
    EXPECT_EQ(junit["errors"], 1);
    const json& cases = junit["suites"][0]["cases"];
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0]["results"][0]["kind"], "failure");
    // The message keeps its own line feed in the text of the result.
    EXPECT_EQ(cases[0]["results"][0]["text"],
              "Error : ERROR: syntax error at or near \"SELEC\";\nError while executing the "
              "query");
    ASSERT_EQ(cases[2]["results"].size(), 1u);
    EXPECT_EQ(cases[2]["results"][0]["kind"], "error");
    // Two messages are joined by a line feed here: the server's, and the program's own about the
    // connection. Only the start and the end are compared.
    const std::string stopped = cases[2]["results"][0]["text"];
    EXPECT_TRUE(stopped.starts_with("Error : FATAL: terminating connection")) << stopped;
    EXPECT_TRUE(stopped.ends_with("\nUnable to connect to the database you specified, please "
                                  "check your settings"))
        << stopped;

    const std::vector<json> lines = JsonLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2]["outcome"], "stopped");
    // The same two messages are separate entries in JSON.
    EXPECT_EQ(lines[2]["errors"].size(), 2u);
    EXPECT_EQ(lines[3]["ended"], "stopped");
    // This counts the rejected statement and the one that stopped the run, 1 + 1, which JUnit
    // keeps apart as one failure and one error.
    EXPECT_EQ(lines[3]["failed"], 2);
    EXPECT_EQ(lines[3]["exit_status"], 2);
}

TEST_F(ReportTest, ACancelledRunStillGetsBothReports) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    pg->SetDsn("report_cancel");
    const auto script = dir_.WriteFile("slow.sql", "SELECT 1 AS one;\n"
                                                   "SELECT pg_sleep(20) AS slow;\n"
                                                   "SELECT 3 AS three;\n");
    // Every signal that would end the program, not only Ctrl-C.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        // Both reports of the previous round must go first. Otherwise the wait below would find
        // the old file's line feed at once, and the signal would be sent before this run had
        // reported anything.
        std::filesystem::remove(Json());
        std::filesystem::remove(Junit());
        nrv::test::ChildProgram cli({NRV_CLI_PATH, "--dsn", "report_cancel", "--json",
                                     Json().string(), "--junit", Junit().string(), script.string()},
                                    {});
        // Once the first statement is reported (a watcher following the
        // file sees it) and the slow one runs.
        ASSERT_TRUE(nrv::test::WaitUntil(
            15, [&] { return ReadFile(Json()).find('\n') != std::string::npos; }));
        // The reported line only shows that the first statement is done; the pause gives the
        // second time to reach the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cli.Signal(signal);
        // Shorter than the 20 seconds of the sleep, so a program that merely waited for the
        // statement to finish would fail here.
        const auto status = cli.WaitFor(15);
        ASSERT_TRUE(status.has_value());
        // The program has to catch the signal and exit by itself; the default action of these
        // signals would end it without a chance to complete the reports.
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 2);

        const json report = JUnit();
        // The cancelled statement is counted, the third one, which was not begun, is not.
        EXPECT_EQ(report["tests"], 2);
        EXPECT_EQ(report["failures"], 1);
        const json& cases = report["suites"][0]["cases"];
        ASSERT_EQ(cases.size(), 2u);
        EXPECT_EQ(cases[1]["name"], "statement 2 (line 2): SELECT pg_sleep(20) AS slow");
        ASSERT_EQ(cases[1]["results"].size(), 1u);
        EXPECT_NE(cases[1]["results"][0]["text"].get<std::string>().find("cancel"),
                  std::string::npos)
            << cases[1]["results"][0]["text"];

        const std::vector<json> lines = JsonLines();
        ASSERT_EQ(lines.size(), 3u);
        // The statement itself counts as failed; that the user's signal was the cause is told by
        // the summary's "cancelled".
        EXPECT_EQ(lines[1]["outcome"], "failed");
        EXPECT_EQ(lines[2]["ended"], "cancelled");
        EXPECT_EQ(lines[2]["exit_status"], 2);
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
        }
    }
}

TEST_F(ReportTest, AnInterruptBeforeTheFirstStatementStillGetsBothReports) {
    // The control connection waits on a server that never answers: the
    // interrupt ends the program at once, but not before the reports.
    nrv::test::SilentServer silent;
    silent.AddPostgresDsn("report_silent");
    const auto script = dir_.WriteFile("one.sql", "SELECT 1;\n");
    nrv::test::ChildProgram cli({NRV_CLI_PATH, "--dsn", "report_silent", "--json", Json().string(),
                                 "--junit", Junit().string(), script.string()},
                                {});
    // Still running after a second: the program is waiting for the connection, and has not simply
    // failed to connect before the interrupt arrives.
    EXPECT_FALSE(cli.WaitFor(1).has_value());
    cli.Signal(SIGINT);
    const auto status = cli.WaitFor(5);
    ASSERT_TRUE(status.has_value()) << "the interrupt did not end the program";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 2);

    // No statement was begun, so the report has no tests, but it must still be complete XML that
    // both readers accept.
    EXPECT_EQ(JUnit()["tests"], 0);
    // The status is 2 as for a data source that cannot be opened; only "cancelled" in place of
    // "stopped" tells the two apart.
    EXPECT_EQ(JsonLines(),
              std::vector<json>{json::parse(R"({"type":"summary","statements_run":0,"failed":0,)"
                                            R"("ended":"cancelled","exit_status":2})")});
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(ReportTest, ARunWhoseLogCannotBeWrittenStillGetsBothReports) {
    OdbcSandbox::Instance().SetSqliteDsn("report_full", dir_.Path() / "full.db");
    const auto script = dir_.WriteFile("s.sql", "CREATE TABLE t (id INT);\nSELECT id FROM t;\n");
    // Writes to /dev/full fail as on a full disk. Only standard output goes there, so the reports
    // themselves can still be written.
    const std::string cmd = std::string(NRV_CLI_PATH) + " --dsn report_full --json " +
                            Json().string() + " --junit " + Junit().string() + " " +
                            script.string() + " < /dev/null > /dev/full 2> /dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    // A lower bound, because the test leaves open whether the second statement still runs before
    // the failed write is noticed.
    EXPECT_GE(JUnit()["tests"].get<int>(), 1);
    const std::vector<json> lines = JsonLines();
    // Guards the calls to back() below, which need at least one line.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["type"], "summary");
    EXPECT_EQ(lines.back()["exit_status"], 2);
}

TEST_F(ReportTest, AReportThatCannotBeWrittenStopsTheRunBeforeItStarts) {
    OdbcSandbox::Instance().SetSqliteDsn("report_nofolder", dir_.Path() / "nofolder.db");
    const auto script = dir_.WriteFile("s.sql", "CREATE TABLE t (id INT);\n");
    for (const char* option : {"--json", "--junit"}) {
        // The folders "no" and "such" do not exist, so a file cannot be created at this path.
        const Result r = Run(std::string(option) + " " + (dir_.Path() / "no/such/r").string() +
                             " --dsn report_nofolder " + script.string());
        EXPECT_EQ(r.status, 2) << option;
        // An empty log shows that the run ended before its statement, not after it.
        EXPECT_TRUE(r.out.empty()) << option;
        EXPECT_NE(r.err.find("cannot write the"), std::string::npos) << r.err;
    }
}

} // namespace
