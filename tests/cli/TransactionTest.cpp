// --stop-on-error and --single-transaction against SQLite and PostgreSQL,
// each case checked in the database afterwards: a failure, a clean run, an
// interrupt and a kill in the middle of a slow statement, a commit that
// fails, a connection lost, and a driver that cannot do transactions.
#include "CliRun.h"
#include "support/ChildProgram.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using nrv::test::ChildProgram;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using nrv::test::ReadFile;

namespace {

using Result = nrv::test::CliResult;

// The tests run short scripts through the command-line program and then look at what the database
// kept, by a separate run or by asking the PostgreSQL server. The parameterised suite puts the
// same cases to SQLite and PostgreSQL and branches only where the two behave differently; the
// other suites need one particular database or driver. In the parameterised suite NewDsn has to
// come first: it creates the database and, for PostgreSQL, sets the server pointer that the later
// steps use. For an interrupt or a kill, StartSlow returns a program that is still running, which
// the test then signals and waits for.
const std::string kCli = NRV_CLI_PATH;
// Ends with its newline because it is compared with the very end of the log.
const std::string kRolledBack = "Rolled back: nothing of this run was committed\n";
// The third statement fails on both databases.
const std::string kFailing = "CREATE TABLE t1 (id INT);\n"
                             "INSERT INTO t1 VALUES (1);\n"
                             "INSERT INTO nope VALUES (2);\n"
                             "INSERT INTO t1 VALUES (3);\n";

// The parameter is "sqlite" or "pg". It selects the database and also becomes part of the data
// source names.
class TransactionTest : public ::testing::TestWithParam<std::string> {
protected:
    bool Pg() const { return GetParam() == "pg"; }

    // A data source over a database of its own, empty.
    std::string NewDsn() {
        // Gives names such as tx_pg1 and tx_pg2. The counter starts again with each test, so on
        // the shared PostgreSQL server a name can come back, which is why an existing database is
        // dropped first.
        std::string name = "tx_" + GetParam() + std::to_string(++dsns_);
        if (Pg()) {
            pg_ = PgServer::Shared();
            EXPECT_NE(pg_, nullptr) << PgServer::StartError();
            // ASSERT cannot be used in a function that returns a value, and EXPECT goes on, so the
            // null pointer needs its own way out.
            if (pg_ == nullptr) {
                return name;
            }
            // PostgreSQL refuses DROP DATABASE and CREATE DATABASE inside a transaction block, and
            // two statements sent as one string can form one, so they are sent separately.
            pg_->Psql("DROP DATABASE IF EXISTS " + name);
            pg_->Psql("CREATE DATABASE " + name);
            // The data source and the database share one name, which lets later server queries use
            // the data source name as datname.
            pg_->SetDsn(name, name);
        } else {
            OdbcSandbox::Instance().SetSqliteDsn(name, dir_.Path() / (name + ".db"));
        }
        return name;
    }

    Result Cli(const std::string& args, const std::string& script) {
        return nrv::test::RunScriptIn(dir_, args, script);
    }

    // The ids in t1 afterwards, one per line, or "no t1" when the table is
    // not there: what the database itself kept, read by a run of its own.
    std::string Kept(const std::string& dsn) {
        const Result r = Cli("--dsn " + dsn, "SELECT id FROM t1 ORDER BY id;\n");
        const std::string header = "SELECT id FROM t1 ORDER BY id\nid\n";
        // A SELECT on a missing table fails and gives a nonzero status; the check of the header
        // also guards the cut below.
        if (r.status != 0 || !r.out.starts_with(header)) {
            return "no t1";
        }
        // Takes what lies between the header and the closing "Complete" line. Rows 1 and 3 give
        // "1\n3\n", and an empty table gives "", which stays distinct from "no t1".
        return r.out.substr(header.size(), r.out.find("Complete") - header.size());
    }

    // Starts the CLI on `script` with its log in out.txt, and waits until the
    // statement `slow` is under way.
    std::unique_ptr<ChildProgram> StartSlow(const std::string& dsn, const std::string& script,
                                            const std::string& before) {
        const std::string path = dir_.WriteFile("slow.sql", script).string();
        const int out =
            open((dir_.Path() / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The program is returned while it still runs, so the caller has to signal it and wait for
        // it. The text in `before` must be the statement just ahead of the slow one, and it must
        // affect exactly one row, or the wait below never succeeds.
        auto cli = std::make_unique<ChildProgram>(
            std::vector<std::string>{kCli, "--single-transaction", "--dsn", dsn, path},
            ChildProgram::Fds{-1, out, -1});
        // The child has its own copy of the descriptor by now, so this one is no longer needed.
        close(out);
        // The log is written out after each statement: the one before the
        // slow one has ended once its time line is there.
        EXPECT_TRUE(nrv::test::WaitUntil(30, [&] {
            const std::string log = ReadFile(dir_.Path() / "out.txt");
            return log.find(before + "\nComplete : 1 row(s) affected\nTime taken") !=
                   std::string::npos;
        }));
        // The log proves only that the earlier statement has ended, not that the slow one has
        // begun. PostgreSQL can be asked whether it is sleeping.
        if (Pg()) {
            EXPECT_TRUE(nrv::test::WaitUntil(30, [&] {
                return pg_->Query("SELECT count(*) FROM pg_stat_activity WHERE wait_event = "
                                  "'PgSleep' AND datname = '" +
                                  dsn + "'") == "1\n";
            }));
        } else {
            // SQLite has no server to ask, so a fixed pause gives the statement time to start.
            usleep(300 * 1000);
        }
        return cli;
    }

    // A statement that runs for many seconds. On SQLite a listing: an
    // interrupted change there rolls the whole transaction back by itself.
    std::string Slow() const {
        // Has no closing semicolon; the callers add it. The PostgreSQL form writes to t1, so a
        // cancelled insert that was kept after all would show up among the ids.
        return Pg() ? "INSERT INTO t1 SELECT 1 FROM pg_sleep(60)"
                    : "SELECT count(*) AS n FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                      "SELECT x + 1 FROM c WHERE x < 1000000000) SELECT x FROM c)";
    }

    nrv::test::TempDir dir_;
    PgServer* pg_ = nullptr;
    int dsns_ = 0;
};

// One set of options with the exit status, the rows left in t1 and the end of the log that it
// should lead to.
struct StopCase {
    std::string options;
    int status;
    std::string kept;
    std::string logEnd; // "" when not checked
};

TEST_P(TransactionTest, WhatAFailedStatementLeavesBehindByOption) {
    // The zero time means that the run is expected to take less than a second.
    const std::string stopped = "Time taken to run: 00:00:00\n"
                                "Run stopped: statement 3 (line 3) failed\n";
    // Without options the run passes over the failed third statement and keeps 1 and 3, with
    // status 1. Stopping there keeps only 1, with status 3. One transaction undoes the CREATE
    // TABLE as well, since both databases can roll back a table's creation, hence "no t1".
    const std::vector<StopCase> cases = {
        {"", 1, "1\n3\n", ""},
        {"--stop-on-error", 3, "1\n", stopped},
        {"--stop-on-error --session", 3, "1\n", stopped},
        {"--single-transaction", 3, "no t1", stopped + kRolledBack},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.options);
        // Every case needs an empty database, because the script begins by creating t1.
        const std::string dsn = NewDsn();
        const Result r = Cli(c.options + " --dsn " + dsn, kFailing);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Any text ends with an empty string, so the case without an expected ending passes here.
        EXPECT_TRUE(r.out.ends_with(c.logEnd)) << r.out;
        // In the three cases that stop, the failed statement counts as run, which makes 3 run and
        // 1 failed; the fourth must not even appear in the log.
        if (c.status == 3) {
            EXPECT_EQ(r.out.find("VALUES (3)"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("nrvsqldivevi-cli: run stopped: statement 3 (line 3) failed\n"
                                 "nrvsqldivevi-cli: 3 statement(s) run, 1 failed: statement 3 "
                                 "(line 3)\n"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(Kept(dsn), c.kept);
    }
}

TEST_P(TransactionTest, ACleanRunIsCommittedAtItsEnd) {
    const std::string dsn = NewDsn();
    const Result r = Cli("--single-transaction --dsn " + dsn,
                         "CREATE TABLE t1 (id INT);\nINSERT INTO t1 VALUES (1);\n"
                         "INSERT INTO t1 VALUES (3);\nSELECT id FROM t1;\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The outcome of the transaction comes after the total time, as the last line of the log.
    EXPECT_TRUE(r.out.ends_with("Time taken to run: 00:00:00\n            \n            \n"
                                "Committed\n"))
        << r.out;
    EXPECT_TRUE(r.err.ends_with("4 statement(s) run, 0 failed\nnrvsqldivevi-cli: committed\n"))
        << r.err;
    // Read over a new connection, so the rows are visible only if the commit really took place.
    EXPECT_EQ(Kept(dsn), "1\n3\n");
}

TEST_P(TransactionTest, AnInterruptRollsTheRunBack) {
    const std::string dsn = NewDsn();
    auto cli = StartSlow(dsn,
                         "CREATE TABLE t1 (id INT);\nINSERT INTO t1 VALUES (1);\n" + Slow() +
                             ";\nINSERT INTO t1 VALUES (3);\n",
                         "INSERT INTO t1 VALUES (1)");
    cli->Signal(SIGINT);
    const auto status = cli->WaitFor(30);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    const std::string log = ReadFile(dir_.Path() / "out.txt");
    // The cancel and the rollback are reported as two separate lines, in this order.
    EXPECT_TRUE(log.ends_with("Run stopped: interrupted by SIGINT; the statement above was "
                              "cancelled\n" +
                              kRolledBack))
        << log;
    // The table and its first row were finished before the interrupt, so their absence shows that
    // the whole run was undone and not just the cancelled statement.
    EXPECT_EQ(Kept(dsn), "no t1");
}

TEST_P(TransactionTest, AProgramKilledMidRunLeavesNothingCommitted) {
    const std::string dsn = NewDsn();
    if (Pg()) {
        // So that the server sees the client gone while it sleeps.
        pg_->Psql("ALTER DATABASE " + dsn + " SET client_connection_check_interval = 100");
    }
    auto cli =
        StartSlow(dsn, "CREATE TABLE t1 (id INT);\nINSERT INTO t1 VALUES (1);\n" + Slow() + ";\n",
                  "INSERT INTO t1 VALUES (1)");
    // SIGKILL cannot be caught, so the program gets no chance to roll back and the outcome rests
    // on the database alone.
    cli->Signal(SIGKILL);
    const auto status = cli->WaitFor(30);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    // Uncommitted work is invisible to other sessions, so without this wait Kept could report "no
    // t1" while the transaction was still open. The query is not directed at this database, where
    // its own session would keep the count above 0.
    if (Pg()) {
        // The server ends the session it was left with, and its transaction.
        EXPECT_TRUE(nrv::test::WaitUntil(30, [&] {
            return pg_->Query("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + dsn +
                              "'") == "0\n";
        }));
    }
    // SQLite rolls back the journal the killed program left at the next open.
    EXPECT_EQ(Kept(dsn), "no t1");
}

// What a script's own transaction statements do inside the run's
// transaction, as --help and the manual page say it.
TEST_P(TransactionTest, AScriptsOwnTransactionStatements) {
    const std::string dsn = NewDsn();
    const Result begun = Cli("--single-transaction --dsn " + dsn,
                             "CREATE TABLE t1 (id INT);\nBEGIN;\nINSERT INTO t1 VALUES (1);\n");
    // The misspelt last statement fails on purpose, so the run has to roll back after the script
    // has already committed part of its work.
    const Result committed =
        Cli("--single-transaction --dsn " + NewDsn(), "CREATE TABLE t1 (id INT);\nCOMMIT;\n"
                                                      "INSERT INTO t1 VALUES (1);\nSELEC 1;\n");
    // NewDsn was called inside the expression above, so its result is rebuilt from the counter,
    // for example tx_pg2. This holds only while no other call comes in between.
    const std::string committedDsn = "tx_" + GetParam() + std::to_string(dsns_);
    if (Pg()) {
        // A BEGIN inside the transaction is only warned about; a COMMIT ends
        // it, and what follows runs in a transaction of its own.
        EXPECT_EQ(begun.status, 0) << begun.out;
        // The extra BEGIN changed nothing, so the commit at the end of the run keeps both the
        // table and the row.
        EXPECT_EQ(Kept(dsn), "1\n");
        EXPECT_EQ(committed.status, 3) << committed.out;
        EXPECT_TRUE(committed.out.ends_with(kRolledBack)) << committed.out;
        // The script's COMMIT kept the table, while the later INSERT was rolled back: t1 exists
        // and is empty, which reads as "" and not as "no t1".
        EXPECT_EQ(Kept(committedDsn), "");
    } else {
        // SQLite refuses a BEGIN inside a transaction; after a COMMIT the
        // driver begins none again, so what follows is kept as it runs.
        EXPECT_EQ(begun.status, 3) << begun.out;
        // The refused BEGIN counts as a failed statement, so the run stops there and the table
        // created before it is rolled back.
        EXPECT_EQ(Kept(dsn), "no t1");
        EXPECT_EQ(committed.status, 3) << committed.out;
        // The log must not claim a rollback here, because the row inserted after the COMMIT is
        // already permanent, as the next check shows.
        EXPECT_TRUE(committed.out.ends_with("or ROLLBACK of its own\n")) << committed.out;
        EXPECT_EQ(Kept(committedDsn), "1\n");
    }
}

// The function names the tests after the database, so they end in sqlite or pg instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Drivers, TransactionTest, ::testing::Values("sqlite", "pg"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

class PgTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        pg_ = PgServer::Shared();
        ASSERT_NE(pg_, nullptr) << PgServer::StartError();
    }
    // The names are fixed for each test, so a database left on the shared server by an earlier run
    // has to be dropped first.
    std::string NewDatabase(const std::string& name) {
        pg_->Psql("DROP DATABASE IF EXISTS " + name);
        pg_->Psql("CREATE DATABASE " + name);
        pg_->SetDsn(name, name);
        return name;
    }
    Result Cli(const std::string& args, const std::string& script) {
        return nrv::test::RunScriptIn(dir_, args, script);
    }

    nrv::test::TempDir dir_;
    PgServer* pg_ = nullptr;
};

TEST_F(PgTransactionTest, ACommitThatFailsIsAnErrorOfItsOwn) {
    // A deferred check fails only at the commit.
    const std::string db = NewDatabase("tx_commit_fails");
    // The row in c refers to an id 1 that p does not hold. The constraint is checked only at the
    // commit, so all three statements succeed and the error follows them.
    const Result r = Cli("--single-transaction --dsn " + db,
                         "CREATE TABLE p (id INT PRIMARY KEY);\n"
                         "CREATE TABLE c (p INT REFERENCES p DEFERRABLE INITIALLY DEFERRED);\n"
                         "INSERT INTO c VALUES (1);\n");
    // No statement failed, so the status is 2, unlike the 3 of a run stopped at a failed
    // statement.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("            \nError : ERROR: insert or update on table \"c\" violates "
                         "foreign key constraint"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(kRolledBack)) << r.out;
    // The summary still says 0 failed; the commit has an error line of its own after it.
    EXPECT_NE(r.err.find("nrvsqldivevi-cli: 3 statement(s) run, 0 failed\n"
                         "nrvsqldivevi-cli: the commit failed: ERROR: insert or update on table"),
              std::string::npos)
        << r.err;
    // The list of tables covers only the database one is connected to, so the query names the
    // database of this test.
    EXPECT_EQ(pg_->Query("SELECT count(*) FROM pg_tables WHERE tablename IN ('p', 'c')", db),
              "0\n");
}

TEST_F(PgTransactionTest, ALostConnectionIsLoggedAsNotCommitted) {
    const std::string db = NewDatabase("tx_lost");
    // The second statement makes the session end itself, which cuts the connection while the
    // transaction with the new table is open.
    const Result r =
        Cli("--single-transaction --dsn " + db, "CREATE TABLE t1 (id INT);\n"
                                                "SELECT pg_terminate_backend(pg_backend_pid());\n"
                                                "INSERT INTO t1 VALUES (3);\n");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The program could not send a rollback any more, so the log says "Not committed" and leaves
    // the discarding to the database.
    EXPECT_TRUE(r.out.ends_with("please check your settings\nNot committed: the connection to the "
                                "database was lost, and the database discards a transaction "
                                "whose connection has gone\n"))
        << r.out;
    EXPECT_TRUE(r.err.ends_with("nrvsqldivevi-cli: not committed: the connection to the database "
                                "was lost\n"))
        << r.err;
    EXPECT_EQ(pg_->Query("SELECT count(*) FROM pg_tables WHERE tablename = 't1'", db), "0\n");
}

TEST(TransactionRefusedTest, ADriverWithoutTransactionsIsRefusedBeforeAnyStatement) {
    nrv::test::TempDir dir;
    const auto mdb = dir.Path() / "copy.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    OdbcSandbox::Instance().SetDsn("tx_mdb", {{"Driver", "MDBTools"}, {"Database", mdb.string()}});
    const auto script = dir.WriteFile("s.sql", "SELECT * FROM Table1;\n");
    const Result r =
        nrv::test::RunCliIn(dir.Path(), "--single-transaction --dsn tx_mdb " + script.string());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The log repeats each statement it runs, so the absence of SELECT shows that the refusal came
    // first.
    EXPECT_EQ(r.out.find("SELECT"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("so the script cannot run as one transaction; no statement was "
                                "run\n"))
        << r.out;
    EXPECT_NE(r.err.find("run stopped: the driver of this data source"), std::string::npos)
        << r.err;
}

TEST(TransactionReportTest, TheReportsOfARunStoppedAtAFailure) {
    nrv::test::TempDir dir;
    const auto script = dir.WriteFile("s.sql", kFailing);
    const auto json = dir.Path() / "run.jsonl";
    const auto junit = dir.Path() / "report.xml";
    for (const std::string options : {"--stop-on-error", "--single-transaction"}) {
        SCOPED_TRACE(options);
        // The option becomes part of the name, so each round has its own database file and can
        // create t1 again.
        const std::string dsn = "tx_reports" + options;
        OdbcSandbox::Instance().SetSqliteDsn(dsn, dir.Path() / (dsn + ".db"));
        const Result r = nrv::test::RunCliIn(
            dir.Path(), options + " --dsn " + dsn + " --json " + json.string() + " --junit " +
                            junit.string() + " " + script.string());
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::string lines = ReadFile(json);
        // Picks out the last line. In "{a}\n{b}\n", of 8 characters, the search starts at index 6,
        // skips the final newline and finds the one at 3. The piece then begins with a newline,
        // which JSON allows as white space. There must be at least two lines.
        const auto last = nlohmann::json::parse(lines.substr(lines.rfind('\n', lines.size() - 2)));
        EXPECT_EQ(last["ended"], "stopped_on_error");
        EXPECT_EQ(last["exit_status"], 3);
        // The key is present only when the run was one transaction; a plain stop must leave it out
        // rather than give it some neutral value.
        if (options == "--single-transaction") {
            EXPECT_EQ(last["transaction"], "rolled_back");
        } else {
            EXPECT_FALSE(last.contains("transaction")) << last;
        }
        // The statements that ran, the failed one last.
        const std::string xml = ReadFile(junit);
        // Three of the four statements were reached. The one that failed counts as a failure, not
        // as an error.
        EXPECT_NE(xml.find("<testsuite name=\"s.sql\" tests=\"3\" failures=\"1\" errors=\"0\""),
                  std::string::npos)
            << xml;
    }
}

TEST(TransactionLogTest, ALogThatCannotBeWrittenRollsTheRunBack) {
    nrv::test::TempDir dir;
    OdbcSandbox::Instance().SetSqliteDsn("tx_full", dir.Path() / "full.db");
    const auto script = dir.WriteFile("s.sql", "CREATE TABLE t1 (id INT);\n"
                                               "INSERT INTO t1 VALUES (1);\n");
    // Opening succeeds and each write fails, so the program learns of the trouble only after the
    // first statement has run inside the transaction.
    const int out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int err = open((dir.Path() / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::optional<int> status;
    {
        ChildProgram cli({kCli, "--single-transaction", "--dsn", "tx_full", script.string()},
                         {-1, out, err});
        status = cli.WaitFor(60);
    }
    close(out);
    close(err);
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    // The log itself cannot be written, so standard error is the only place left to report the
    // rollback.
    EXPECT_TRUE(ReadFile(dir.Path() / "err.txt")
                    .ends_with("nrvsqldivevi-cli: rolled back: nothing of this run was "
                               "committed\n"))
        << ReadFile(dir.Path() / "err.txt");
    const auto check = dir.WriteFile("check.sql", "SELECT id FROM t1;\n");
    // Status 1 means that the SELECT failed: the table created before the log broke is gone.
    EXPECT_EQ(nrv::test::RunCliIn(dir.Path(), "--dsn tx_full " + check.string()).status, 1);
}

} // namespace
