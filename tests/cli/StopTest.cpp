// How a command-line run ends when it cannot go on as it began: a log that
// cannot be written (a full disk, a reader that has gone, with SIGPIPE
// ignored or not), and an interrupt in the middle of a slow statement on
// PostgreSQL, checked from the server's side.
#include "support/ChildProgram.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using nrv::test::ChildProgram;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using nrv::test::ReadFile;

namespace {

// The tests start the command-line program as a child process, with its output sent to files or to
// descriptors that refuse writes, and wait for it under a time limit. They then judge the wait
// status, the text left in the files and, where statements ran, the state of the database. On
// SQLite a second run of the program reads the table back; on PostgreSQL the server is asked
// directly. The scripts put further statements after the one that is stopped, so that a run which
// wrongly goes on leaves a trace.
const std::string kCli = NRV_CLI_PATH;

class StopTest : public ::testing::Test {
protected:
    // The caller owns the descriptor and closes it. O_TRUNC lets each round of a loop reuse a name
    // without seeing the text of the round before, and O_CLOEXEC keeps the descriptor from leaking
    // into a child other than as the stream it is handed as.
    int OpenForWriting(const std::string& name) {
        return open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }

    nrv::test::TempDir dir_{"nrvstop"};
};

struct BrokenLog {
    std::string name;
    bool pipe;       // a pipe whose reader has gone, else /dev/full
    bool ignorePipe; // SIGPIPE ignored when the program starts
    // The system's own text for the failed write, spliced into the message expected on standard
    // error.
    std::string error;
};

// The log fails once the CREATE TABLE has run, so the table must exist and be empty: the run may
// neither break off the statement under way nor begin the next one.
TEST_F(StopTest, ALogThatCannotBeWrittenStopsTheRunAfterTheStatementUnderWay) {
    const std::vector<BrokenLog> cases = {
        {"full disk", false, false, "No space left on device"},
        {"closed pipe", true, false, "Broken pipe"},
        {"closed pipe, SIGPIPE ignored", true, true, "Broken pipe"},
    };
    // Gives each round its own data source and database file, such as broken_log_1 and
    // broken_log_1.db; in a shared file the second CREATE TABLE would fail.
    int round = 0;
    for (const BrokenLog& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dsn = "broken_log_" + std::to_string(++round);
        OdbcSandbox::Instance().SetSqliteDsn(dsn, dir_ / (dsn + ".db"));
        const std::string script =
            dir_.WriteFile(dsn + ".sql", "CREATE TABLE t (id INT);\nINSERT INTO t VALUES (1);\n"
                                         "INSERT INTO t VALUES (2);\n")
                .string();
        int out = -1;
        int ends[2] = {-1, -1};
        if (c.pipe) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            // With the only reading end closed before the child starts, its first write to the
            // pipe already fails.
            close(ends[0]);
            out = ends[1];
        } else {
            // This device opens normally and refuses every write, so the failure shows only when
            // the log is written.
            out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        const int err = OpenForWriting("err.txt");
        std::optional<int> status;
        {
            ChildProgram cli({kCli, "--dsn", dsn, script}, {-1, out, err}, c.ignorePipe);
            status = cli.WaitFor(60);
        }
        close(out);
        close(err);
        // The descriptors are closed before this point because a failed ASSERT leaves the test
        // function at once.
        ASSERT_TRUE(status.has_value());
        // Writing to a pipe without a reader raises SIGPIPE, which kills a process by default. A
        // normal exit is demanded whether or not the signal was ignored at the start.
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 2);
        const std::string errText = ReadFile(dir_ / "err.txt");
        EXPECT_NE(errText.find("run stopped: the log could not be written to standard output: " +
                               c.error + ", during statement 1 (line 1), which ran to its end"),
                  std::string::npos)
            << errText;

        // The first statement ran to its end; none after it started.
        const int counted = OpenForWriting("count.txt");
        const std::string query = dir_.WriteFile("count.sql", "SELECT count(*) AS n FROM t;\n");
        ChildProgram count({kCli, "--dsn", dsn, query}, {-1, counted, -1});
        const auto counting = count.WaitFor(60);
        close(counted);
        ASSERT_TRUE(counting.has_value());
        // A search with rfind from position 0 matches only at the start of the text. The 0 proves
        // two things: the table is there, since a missing one would log an error instead, and
        // neither INSERT ran.
        EXPECT_EQ(ReadFile(dir_ / "count.txt").rfind("SELECT count(*) AS n FROM t\nn\n0\n", 0), 0u);
    }
}

class PgInterruptTest : public StopTest {
protected:
    // Recreates the table for each test, so the counts start from zero. A failed ASSERT here keeps
    // the test body from running with a null server pointer.
    void SetUp() override {
        pg_ = PgServer::Shared();
        ASSERT_NE(pg_, nullptr) << PgServer::StartError();
        ASSERT_TRUE(pg_->Psql("DROP TABLE IF EXISTS slow; CREATE TABLE slow (id INT)"));
        pg_->SetDsn("interrupt_pg");
    }

    // A session stays listed with its last query after that has ended, hence the test for the
    // active state. This query does not count itself, because its own text begins with SELECT.
    bool SleepIsRunning() const {
        return pg_->Query("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                          "query LIKE 'INSERT INTO slow%'") == "1\n";
    }
    // Inside pg_sleep itself, not only started: a cancel that comes before the
    // sleep begins meets none of the statement's own exception handlers.
    bool StatementIsSleeping() const {
        return pg_->Query("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                          "wait_event = 'PgSleep' AND query LIKE 'INSERT INTO slow%'") == "1\n";
    }

    PgServer* pg_ = nullptr;
};

TEST_F(PgInterruptTest, TheFirstSignalCancelsTheStatementOnTheServerAndEndsTheRun) {
    const std::string script =
        dir_.WriteFile(
                "slow.sql",
                "INSERT INTO slow SELECT 1 FROM pg_sleep(30);\nINSERT INTO slow VALUES (2);\n")
            .string();
    // Both rounds share one table; the count of 0 holds in the second only because the first left
    // nothing behind.
    for (const int signal : {SIGINT, SIGTERM}) {
        // Yields the name without its prefix, such as INT for SIGINT, so the expected messages put
        // SIG in front.
        const std::string name = sigabbrev_np(signal);
        SCOPED_TRACE(name);
        const int out = OpenForWriting("out.txt");
        const int err = OpenForWriting("err.txt");
        std::optional<int> status;
        {
            ChildProgram cli({kCli, "--dsn", "interrupt_pg", script}, {-1, out, err});
            // A signal sent before the statement has reached the server would take the path for no
            // statement under way, and the messages would differ.
            ASSERT_TRUE(nrv::test::WaitUntil(30, [&] { return SleepIsRunning(); }));
            cli.Signal(signal);
            // The limit is shorter than the 30-second sleep, so a program that merely waited for
            // the sleep to end would normally be caught here.
            status = cli.WaitFor(20);
        }
        close(out);
        close(err);
        ASSERT_TRUE(status.has_value()) << "still running 20 s after the signal";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 2);

        const std::string outText = ReadFile(dir_ / "out.txt");
        EXPECT_EQ(outText.rfind("INSERT INTO slow SELECT 1 FROM pg_sleep(30)\nError : ERROR: "
                                "canceling statement due to user request",
                                0),
                  0u)
            << outText;
        EXPECT_NE(outText.find("\nRun stopped: interrupted by SIG" + name +
                               "; the statement above was cancelled\n"),
                  std::string::npos)
            << outText;
        EXPECT_EQ(outText.find("VALUES (2)"), std::string::npos) << outText;
        // Compared whole, so that any extra output fails the test. The cancelled statement counts
        // both as run and as failed, and the second one not at all.
        EXPECT_EQ(ReadFile(dir_ / "err.txt"),
                  "nrvsqldivevi-cli: run stopped: interrupted by SIG" + name +
                      ", during statement 1 (line 1), which was cancelled\n"
                      "nrvsqldivevi-cli: 1 statement(s) run, 1 failed: statement 1 (line 1)\n");

        // The server's own view: nothing was inserted and nothing still runs.
        EXPECT_EQ(pg_->Query("SELECT count(*) FROM slow"), "0\n");
        // A program that only dropped its connection could leave the sleep going on the server.
        EXPECT_FALSE(SleepIsRunning());
    }
}

TEST_F(StopTest, ASignalBeforeTheFirstStatementEndsTheProgramWithStatus2) {
    // While the control connection waits for a server that never answers,
    // nothing runs that a cancel could stop: the signal ends the program, and
    // says so.
    nrv::test::SilentServer silent;
    silent.AddPostgresDsn("interrupt_silent");
    const std::string script = dir_.WriteFile("one.sql", "SELECT 1;\n").string();
    // The default action of all four signals is to kill the process, so the normal exit checked
    // below shows that the program handles each of them.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        const std::string name = sigabbrev_np(signal);
        SCOPED_TRACE(name);
        const int err = OpenForWriting("err.txt");
        std::optional<int> status;
        {
            ChildProgram cli({kCli, "--dsn", "interrupt_silent", script}, {-1, -1, err});
            // Long enough for the program to be waiting on the login.
            EXPECT_FALSE(cli.WaitFor(0.5).has_value());
            cli.Signal(signal);
            status = cli.WaitFor(5);
        }
        close(err);
        ASSERT_TRUE(status.has_value()) << "the signal did not end the program";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 2);
        EXPECT_EQ(ReadFile(dir_ / "err.txt"), "nrvsqldivevi-cli: run stopped: interrupted by SIG" +
                                                  name + " while no statement was under way\n");
    }
}

TEST_F(PgInterruptTest, ASecondSignalEndsTheProgramAtOnce) {
    // A statement that swallows the first cancel and sleeps on.
    ASSERT_TRUE(pg_->Psql("CREATE OR REPLACE FUNCTION stubborn() RETURNS int AS $$ BEGIN "
                          "BEGIN PERFORM pg_sleep(30); EXCEPTION WHEN query_canceled THEN "
                          "PERFORM pg_sleep(30); END; RETURN 1; END $$ LANGUAGE plpgsql"));
    const std::string script =
        dir_.WriteFile("stubborn.sql", "INSERT INTO slow SELECT stubborn();\n").string();
    const std::string report = (dir_.Path() / "stubborn.xml").string();
    ChildProgram cli({kCli, "--dsn", "interrupt_pg", "--junit", report, script}, {});
    // The first signal must arrive inside the inner block of the function; otherwise the cancel
    // would end the statement and the second signal would have nothing to do.
    ASSERT_TRUE(nrv::test::WaitUntil(30, [&] { return StatementIsSleeping(); }));
    cli.Signal(SIGINT);
    // The second sleep now keeps the program waiting. The pause also keeps the two signals apart,
    // as a second SIGINT sent while the first is still pending would be merged with it.
    EXPECT_FALSE(cli.WaitFor(1).has_value()) << "the first signal ended the program";
    cli.Signal(SIGINT);
    const auto status = cli.WaitFor(5);
    ASSERT_TRUE(status.has_value()) << "the second signal did not end the program";
    // The program must die of the signal itself rather than exit with a status, so that its parent
    // can tell the two apart.
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    // No report, and no half-written one beside where it would have been.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        // Looks for the name anywhere in the file name, so a temporary file named after the report
        // is found too.
        EXPECT_EQ(entry.path().filename().string().find("stubborn.xml"), std::string::npos)
            << entry.path();
    }
    // The server may sleep on after its client has died, and the session's lock on the table would
    // hold up the DROP TABLE of a later test.
    pg_->Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE "
              "'INSERT INTO slow%' AND pid <> pg_backend_pid()");
}

} // namespace
