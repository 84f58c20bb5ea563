// nrvsqldivevi-cli --session: the same log, summary and exit status as a run
// with a connection per statement, one session for the whole run, and a lost
// session ending the run as a connection that cannot be opened does.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using nrv::test::ReadFile;

namespace {

using Result = nrv::test::CliResult;

class SessionTest : public ::testing::TestWithParam<std::string> {
protected:
    // A data source over a database of its own, empty.
    std::string NewDsn() {
        std::string name = "session_" + GetParam() + std::to_string(++dsns_);
        if (GetParam() == "pg") {
            PgServer* pg = PgServer::Shared();
            EXPECT_NE(pg, nullptr) << PgServer::StartError();
            if (pg == nullptr) {
                return name;
            }
            pg->Psql("DROP DATABASE IF EXISTS " + name);
            pg->Psql("CREATE DATABASE " + name);
            pg->SetDsn(name, name);
        } else {
            OdbcSandbox::Instance().SetSqliteDsn(name, dir_.Path() / (name + ".db"));
        }
        return name;
    }

    Result Cli(const std::string& args, const std::string& script) {
        return nrv::test::RunScriptIn(dir_, args, script);
    }

    static std::string WithoutTimes(const std::string& log) {
        return std::regex_replace(log, std::regex("Time taken to run: [0-9:]+"),
                                  "Time taken to run: T");
    }

    nrv::test::TempDir dir_;
    int dsns_ = 0;
};

// psqlodbc reports two things differently when a statement goes through one
// SQLExecDirect (--session) rather than SQLPrepare and SQLExecute: which of
// its calls failed, and a row count of 0 for DDL where it otherwise gives
// none. Everything else must stay as it is.
std::string WithoutDriverCallDifferences(std::string log) {
    log = std::regex_replace("\n" + log,
                             std::regex("\n\\| Error while (preparing parameters|executing the "
                                        "query)\n"),
                             "\n| Error while <call>\n");
    return std::regex_replace(log,
                              std::regex("\n((CREATE|DROP|TRUNCATE) [^\n]*)\nComplete( : 0 "
                                         "row\\(s\\) affected)?\n"),
                              "\n$1\nComplete <DDL>\n");
}

TEST_P(SessionTest, LogSummaryAndStatusAreThoseOfARunWithAConnectionPerStatement) {
    const std::string script = "CREATE TABLE t (id INT, name VARCHAR(10));\n"
                               "INSERT INTO t VALUES (1, 'x');\n"
                               "INSERT INTO t VALUES (2, 'y');\n"
                               "SELECT id, name FROM t ORDER BY id;\n"
                               "SELEC 1;\n"
                               "UPDATE t\nSET name = 'z';\n"
                               "SELECT name FROM nope;\n"
                               "CREATE INDEX t_id ON t (id);\n"
                               "SELECT COUNT(*) AS n FROM t;\n"
                               "DELETE FROM t WHERE id = 1;\n"
                               "UPDATE t SET name = 'w' WHERE id = 42;\n"
                               "TRUNCATE TABLE t;\n"
                               "DROP INDEX t_id;\n";
    const Result apart = Cli("--dsn " + NewDsn(), script);
    const Result together = Cli("--session --dsn " + NewDsn(), script);
    EXPECT_EQ(apart.status, 1) << apart.out;
    EXPECT_EQ(together.status, apart.status);
    EXPECT_EQ(together.err, apart.err);
    if (GetParam() == "sqlite") {
        EXPECT_EQ(WithoutTimes(together.out), WithoutTimes(apart.out));
    } else {
        // The differences are the documented ones, and only those.
        EXPECT_NE(apart.out.find("\"SELEC\";\n| Error while preparing parameters\n"),
                  std::string::npos);
        EXPECT_NE(together.out.find("\"SELEC\";\n| Error while executing the query\n"),
                  std::string::npos)
            << together.out;
        EXPECT_NE(together.out.find("CREATE INDEX t_id ON t (id)\nComplete : 0 row(s) affected\n"),
                  std::string::npos);
        EXPECT_EQ(WithoutDriverCallDifferences(WithoutTimes(together.out)),
                  WithoutDriverCallDifferences(WithoutTimes(apart.out)));
    }
    EXPECT_NE(together.out.find("1, x\n2, y\nComplete : 2 row(s) returned\n"), std::string::npos)
        << together.out;
}

// Statements that return rows without being listed (no "SELECT " in
// capitals) leave nothing open behind them for the next statement, and the
// run says on standard error and in the JSON report that rows went unlisted.
TEST_P(SessionTest, RowsAStatementReturnsUnlistedLeaveNothingOpenAndGetANote) {
    const std::string script = "CREATE TABLE t (id INT);\n"
                               "select 1 AS a;\n"
                               "VALUES (1);\n"
                               "INSERT INTO t VALUES (3) RETURNING id;\n"
                               "INSERT INTO t VALUES (4);\n"
                               "SELECT id FROM t ORDER BY id;\n";
    for (const std::string mode : {"--session ", ""}) {
        SCOPED_TRACE(mode);
        const std::string json = (dir_.Path() / "r.json").string();
        const Result run = Cli(mode + "--json " + json + " --dsn " + NewDsn(), script);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("id\n3\n4\nComplete : 2 row(s) returned\n"), std::string::npos)
            << run.out;
        // The SQLite driver reports a result set only for a statement that
        // begins with SELECT; psqlodbc for every statement that has one.
        const std::vector<int> noted =
            GetParam() == "sqlite" ? std::vector<int>{2} : std::vector<int>{2, 3, 4};
        const std::string path = (dir_.Path() / "s.sql").string();
        std::string notes;
        for (const int line : noted) {
            notes += path + ":" + std::to_string(line) +
                     ": note: the statement produced a result set, whose rows were not listed "
                     "(only a statement holding \"SELECT \" in capitals is listed)\n";
        }
        EXPECT_TRUE(run.err.starts_with(notes) &&
                    run.err.find(": note:", notes.size()) == std::string::npos)
            << run.err;
        const std::string report = ReadFile(json);
        const std::regex object("\"first_line\":(\\d)[^\\n]*\"notes\":\\[\"the statement produced");
        std::vector<int> reported;
        for (auto it = std::sregex_iterator(report.begin(), report.end(), object);
             it != std::sregex_iterator(); ++it) {
            reported.push_back(std::stoi((*it)[1]));
        }
        EXPECT_EQ(reported, noted) << report;
    }
}

TEST_P(SessionTest, WhatAStatementLeavesInTheSessionIsThereForTheNext) {
    const std::string script = "CREATE TEMP TABLE carried (id INT);\n"
                               "INSERT INTO carried VALUES (1);\n"
                               "SELECT id FROM carried;\n";
    const Result together = Cli("--session --dsn " + NewDsn(), script);
    EXPECT_EQ(together.status, 0) << together.out;
    EXPECT_NE(together.out.find("id\n1\nComplete : 1 row(s) returned\n"), std::string::npos)
        << together.out;
    EXPECT_EQ(Cli("--dsn " + NewDsn(), script).status, 1);
}

// What the drivers make of a transaction the script begins itself while
// the session is in auto-commit mode, as --help and the manual page say it.
TEST_P(SessionTest, ATransactionTheScriptBeginsLastsAsFarAsTheDriverLetsIt) {
    const std::string dsn = NewDsn();
    const Result begun = Cli("--session --dsn " + dsn, "BEGIN;\n"
                                                       "CREATE TABLE tx (id INT);\n"
                                                       "INSERT INTO tx VALUES (1);\n"
                                                       "ROLLBACK;\n");
    EXPECT_EQ(begun.status, 0) << begun.out;
    // Rolled back on both drivers: the table never was. (psqlodbc committed
    // after the CREATE TABLE when it prepared each statement.)
    const Result after = Cli("--dsn " + dsn, "SELECT id FROM tx;\n");
    EXPECT_EQ(after.status, 1) << after.out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, SessionTest, ::testing::Values("sqlite", "pg"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(SessionLostTest, ALostSessionEndsTheRunAsAFailedConnectionDoes) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    pg->SetDsn("session_lost");
    nrv::test::TempDir dir;
    const auto script = dir.WriteFile("s.sql", "SELECT 1 AS one;\n"
                                               "SELECT pg_terminate_backend(pg_backend_pid());\n"
                                               "SELECT 3 AS three;\n");
    const auto out = dir.Path() / "out.txt";
    const auto err = dir.Path() / "err.txt";
    const std::string cmd = std::string(NRV_CLI_PATH) + " --session --dsn session_lost " +
                            script.string() + " < /dev/null > " + out.string() + " 2> " +
                            err.string();
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    const std::string log = ReadFile(out);
    const std::string echo = "SELECT pg_terminate_backend(pg_backend_pid())\nError : ";
    const std::string end = "\nUnable to connect to the database you specified, please check your "
                            "settings\n";
    const auto at = log.find(echo);
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_TRUE(log.ends_with(end)) << log;
    // The driver's error between the echo and entry 109, and nothing else:
    // no outcome line, no time line, no further statement.
    const std::string error =
        log.substr(at + echo.size(), log.size() - end.size() - at - echo.size());
    EXPECT_NE(error.find("terminating connection"), std::string::npos) << error;
    EXPECT_EQ(error.find("Complete"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(err),
              "nrvsqldivevi-cli: 2 statement(s) run, 1 failed: statement 2 (line 2)\n");
}

} // namespace
