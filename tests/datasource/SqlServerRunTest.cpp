// Runs against the "SQL Server" target with that driver name served by the
// SQLite ODBC driver and the setup library, so DATABASE= names an SQLite file.
// The driver manager's own trace shows what each connection was given.
#include "datasource/TempDataSource.h"
#include "support/OdbcSandbox.h"
#include "support/RecordingLog.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"
#include "support/TreeScan.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using nrv::test::kSeparator;
using nrv::test::kTimeLine;
using nrv::test::OdbcSandbox;
using Lines = std::vector<std::string>;

namespace {

// Counts matches that do not overlap, since the search resumes behind the piece just found: "aa"
// is in "aaa" once. `piece` must not be empty, or the search would succeed at the same place
// without end.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++n;
    }
    return n;
}

// The tests share the sandbox's ODBC files and one growing trace, but each has a folder and an
// SQLite file of its own. The trace offset taken in SetUp keeps the connections of earlier tests
// out of a test's counts.
class SqlServerRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::RegisterDrivers({OdbcSandbox::DriverPath("libsqlite3odbc.so")});
        // The driver manager reads its trace settings once per process, so
        // they stay on for every test of this one.
        if (nrv::test::ReadFile(OdbcSandbox::Instance().OdbcInstIni()).find("[ODBC]") ==
            std::string::npos) {
            // The stream is a temporary, so the section is flushed and the file closed when this
            // statement ends, before the cached settings are dropped. The search for "[ODBC]"
            // keeps a later SetUp from appending a second section where one is still there.
            std::ofstream(OdbcSandbox::Instance().OdbcInstIni(), std::ios::app)
                << "\n[ODBC]\nTrace = Yes\nTraceFile = " << TraceFile().string() << "\n";
            nrv::test::ForgetCachedIni();
        }
        // Trace() cuts the file at this byte offset, so the trace may only grow during a test;
        // substr throws if the file has become shorter than the offset.
        traceStart_ = nrv::test::ReadFile(TraceFile()).size();
    }
    static std::filesystem::path TraceFile() {
        return OdbcSandbox::Instance().Dir() / "odbc-trace.log";
    }
    // What the driver manager traced since the test began.
    std::string Trace() const { return nrv::test::ReadFile(TraceFile()).substr(traceStart_); }
    // Reads what the latest registration left in the user's ODBC file, so it must be called after
    // the run in question. A missing section and a missing key both give "(none)", which fails a
    // comparison with "Yes" or "No" and shows why.
    static std::string TrustedConnection() {
        const auto dsn = nrv::test::ReadIniSection(OdbcSandbox::Instance().OdbcIni(),
                                                   datasource::TempDataSourceName);
        for (const auto& [key, value] : dsn.value_or(nrv::test::IniSection{})) {
            if (key == "Trusted_Connection") {
                return value;
            }
        }
        return "(none)";
    }

    nrv::test::TempDir dir_{"nrvmssql"};
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string database_ = (dir_ / "target.db").string();
    std::size_t traceStart_ = 0;
};

TEST_F(SqlServerRunTest, RunsAWholeScriptWithTheRewritesAndTheCredentials) {
    const auto run = nrv::test::RunScriptText(
        "CREATE TABLE t (id INTEGER, f INTEGER, n INTEGER);\n"
        "INSERT INTO t VALUES (1, 1, 7);\n"
        "INSERT INTO t VALUES (2, 1, 8);\n"
        "UPDATE t SET f = FALSE WHERE id = 2;\n"
        "DELETE * FROM t WHERE f = TRUE;\n"
        "SELECT id, f, n MOD 3 FROM t;\n",
        nrv::test::SqlServerTarget("db.example", database_, 0, "bob", "s3cret"));
    EXPECT_TRUE(run.finished);
    // The log echoes each statement as rewritten: "= FALSE" becomes "=0", "= TRUE" becomes "=1",
    // MOD becomes %, and the star dropped from DELETE leaves two blanks. The UPDATE sets f to 0 in
    // row 2, so the DELETE takes row 1 alone, and the SELECT computes 8 % 3 = 2 for the row that
    // is left. One more separator follows the last statement's own.
    const Lines expected = {"CREATE TABLE t (id INTEGER, f INTEGER, n INTEGER)",
                            "Complete : 0 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "INSERT INTO t VALUES (1, 1, 7)",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "INSERT INTO t VALUES (2, 1, 8)",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "UPDATE t SET f =0 WHERE id = 2",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "DELETE  FROM t WHERE f =1",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "SELECT id, f, n % 3 FROM t",
                            "id, f, n % 3",
                            "2, 0, 2",
                            "Complete : 1 row(s) returned",
                            kTimeLine,
                            kSeparator,
                            kSeparator};
    EXPECT_EQ(run.lines, expected);

    // The control connection and each statement's connection: seven, each
    // with the user name and a six-character password, which the trace masks.
    const std::string trace = Trace();
    EXPECT_EQ(Count(trace, "Server Name = [SQLDiveviTempDSN]"), 7u);
    EXPECT_EQ(Count(trace, "User Name = [bob]"), 7u);
    EXPECT_EQ(Count(trace, "Authentication = [******]"), 7u);
    EXPECT_EQ(trace.find("s3cret"), std::string::npos);
    // The registered data source must not hold the password either; it is handed over with each
    // connection, as the masked entries counted above show.
    EXPECT_EQ(nrv::test::ReadFile(OdbcSandbox::Instance().OdbcIni()).find("s3cret"),
              std::string::npos);
}

TEST_F(SqlServerRunTest, AnApostropheInACommentOpensNoLiteralForTheRewrites) {
    // Before, the apostrophe in each first comment opened a "literal" up to
    // the next one, so the MOD between them went unchanged to the driver.
    const auto run =
        nrv::test::RunScriptText("CREATE TABLE t (id INTEGER, n INTEGER);\n"
                                 "INSERT INTO t VALUES (1, 7);\n"
                                 "INSERT INTO t VALUES (2, 8);\n"
                                 "SELECT id, -- it's the id\n"
                                 "n MOD 3 AS r -- that's n mod 3\n"
                                 "FROM t;\n"
                                 "DELETE * FROM t /* don't */ WHERE n MOD 2 = 1 /* won't */;\n"
                                 "SELECT id FROM t;\n",
                                 nrv::test::SqlServerTarget("db.example", database_, 1));
    EXPECT_TRUE(run.finished);
    // A line break inside a statement is logged as "\r\n" though the script has "\n", and the
    // comments stay in the text. The results prove that both MODs were rewritten: 7 % 3 = 1 and 8
    // % 3 = 2, then 7 % 2 = 1 deletes row 1 and leaves id 2.
    const Lines expected = {"CREATE TABLE t (id INTEGER, n INTEGER)",
                            "Complete : 0 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "INSERT INTO t VALUES (1, 7)",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "INSERT INTO t VALUES (2, 8)",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "SELECT id, -- it's the id\r\nn % 3 AS r -- that's n mod 3\r\nFROM t",
                            "id, r",
                            "1, 1",
                            "2, 2",
                            "Complete : 2 row(s) returned",
                            kTimeLine,
                            kSeparator,
                            "DELETE  FROM t /* don't */ WHERE n % 2 = 1 /* won't */",
                            "Complete : 1 row(s) affected",
                            kTimeLine,
                            kSeparator,
                            "SELECT id FROM t",
                            "id",
                            "2",
                            "Complete : 1 row(s) returned",
                            kTimeLine,
                            kSeparator,
                            kSeparator};
    EXPECT_EQ(run.lines, expected);
}

TEST_F(SqlServerRunTest, TrustedConnectionFollowsTheAuthType) {
    // Both runs register under the same name, so the second must also replace the "Yes" that the
    // first one left.
    for (const auto& [authType, trusted] :
         std::vector<std::pair<std::int32_t, std::string>>{{1, "Yes"}, {0, "No"}}) {
        const auto run = nrv::test::RunScriptText(
            "SELECT 1;\n", nrv::test::SqlServerTarget("s", database_, authType));
        EXPECT_TRUE(run.finished) << testing::PrintToString(run.lines);
        EXPECT_EQ(TrustedConnection(), trusted);
    }
}

TEST_F(SqlServerRunTest, CommandLineReadsThePasswordFromStandardInput) {
    dir_.WriteFile("s.sql", "CREATE TABLE t (id INTEGER);\n");
    // target.db is a relative name and RunCli changes into dir_ first, so the second run below
    // opens the database made here and finds the table already in it.
    const auto cli = nrv::test::RunCli(
        "--server db.example --database target.db --user bob --password-stdin --json run.jsonl "
        "--junit report.xml s.sql",
        dir_.Path().string(), "s3cret\n");
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_NE(nrv::test::ReadFile(dir_.Path() / "report.xml").find(R"(tests="1" failures="0")"),
              std::string::npos);
    EXPECT_EQ(TrustedConnection(), "No");
    // Two connections: the run's control connection and the one for the single CREATE TABLE.
    EXPECT_EQ(Count(Trace(), "User Name = [bob]"), 2u);
    EXPECT_EQ(Count(Trace(), "Authentication = [******]"), 2u);
    EXPECT_EQ((cli.out + cli.err).find("s3cret"), std::string::npos);
    // Nor in any file the run wrote: the ODBC configuration with the temporary
    // data source, the driver manager's trace, the script's folder and database,
    // the reports.
    EXPECT_EQ(nrv::test::FilesContainingAny({OdbcSandbox::Instance().Dir(), dir_.Path()},
                                            nrv::test::ClearForms("s3cret")),
              std::vector<std::filesystem::path>{});

    // Without a user name: NT authentication, and no credentials at all.
    const auto nt =
        nrv::test::RunCli("--server db.example --database target.db s.sql", dir_.Path().string());
    EXPECT_EQ(nt.status, 1) << nt.err; // the table exists by now
    EXPECT_EQ(TrustedConnection(), "Yes");
    // Trace() still covers the first run, so the empty user name is what sets this run's two
    // connections apart from the two made as bob.
    EXPECT_EQ(Count(Trace(), "User Name = [][length = 0]"), 2u);

    // Nothing to read the password from.
    const auto none =
        nrv::test::RunCli("--server db.example --database target.db --user bob s.sql < /dev/null",
                          dir_.Path().string());
    // The redirect in the argument text reaches the shell as it stands and leaves the program an
    // empty input that is no terminal. It must then stop and name the option to use, instead of
    // waiting for a password or connecting without one.
    EXPECT_EQ(none.status, 64);
    EXPECT_NE(none.err.find("--password-stdin"), std::string::npos) << none.err;
}

TEST_F(SqlServerRunTest, CommandLineAsksAtTheTerminalWithoutEcho) {
    dir_.WriteFile("s.sql", "SELECT 1;\n");
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error. What is read from
    // `terminal` is therefore the program's output together with whatever the terminal echoes of
    // the typed text.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir_.Path().c_str()) == 0) {
            // The path is given twice, as the file to run and as the program's own argv[0]. The
            // end marker is cast because a variadic call does not convert a plain null constant to
            // a pointer.
            execl(NRV_CLI_PATH, NRV_CLI_PATH, "--server", "db.example", "--database", "target.db",
                  "--user", "bob", "s.sql", static_cast<char*>(nullptr));
        }
        // Reached only when chdir or execl fails. _exit leaves without running the exit handlers
        // or flushing the buffers copied from the test process, and 127 fails the status check
        // below.
        _exit(127);
    }
    // Reads what the program wrote until `until` shows or the terminal
    // closes. A program that waits for ever is killed after a minute, so a
    // fault fails the test rather than hanging it.
    std::string seen;
    auto readUntil = [&](const std::string& until) {
        char buffer[256];
        // The search covers all the text gathered so far, so a prompt split over two reads is
        // still found. An empty `until` never ends the loop by itself: reading goes on until the
        // terminal closes.
        while (until.empty() || seen.find(until) == std::string::npos) {
            pollfd fd = {terminal, POLLIN, 0};
            // The minute is counted anew for each wait, so a slow program that keeps writing is
            // not killed. A poll error is treated like a time-out.
            if (poll(&fd, 1, 60'000) <= 0) {
                kill(child, SIGKILL);
                ADD_FAILURE() << "the program stopped answering: " << seen;
                return;
            }
            const ssize_t got = read(terminal, buffer, sizeof buffer);
            // End of file and an error both count as closed: on Linux, reading here fails with EIO
            // once the child's side of the terminal is gone.
            if (got <= 0) {
                return;
            }
            seen.append(buffer, static_cast<std::size_t>(got));
        }
    };
    // The password is typed only after the prompt has shown: text that arrives while echo is still
    // on would come back in `seen` and fail the check for it below.
    readUntil("Password for bob: ");
    ASSERT_NE(seen.find("Password for bob: "), std::string::npos) << seen;
    ASSERT_EQ(write(terminal, "s3cret\n", 7), 7);
    readUntil("");
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // killed by readUntil fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    // As `seen` includes the terminal's echo, this fails if the program left echo on as well as if
    // it printed the password.
    EXPECT_EQ(seen.find("s3cret"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Complete : 1 row(s) returned"), std::string::npos) << seen;
    EXPECT_EQ(Count(Trace(), "Authentication = [******]"), 2u);
}

} // namespace
