// Whole runs against real drivers: what the log holds, line by line, and
// whether the run reached the end of the script.
#include "script/ScriptRunner.h"

#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>

using nrv::test::kSeparator;
using nrv::test::kUnableToConnect;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using Lines = std::vector<std::string>;

namespace {

const std::string kTime = "Time taken to run: T";
const std::string kNoDsn =
    "Error : [unixODBC][Driver Manager]Data source name not found and no default driver specified";

class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Data source names have at most 32 characters.
        static int counter = 0;
        dsn_ = "run" + std::to_string(++counter);
        OdbcSandbox::Instance().SetSqliteDsn(dsn_, dir_.Path() / "run.db");
    }

    bool Run(const std::string& script, core::DbType kind = core::DbTypeDsn,
             const std::string& user = "", const std::string& password = "") {
        const auto path = dir_.WriteFile("script.sql", script);
        return RunFile(path.string(), kind, user, password);
    }

    bool RunFile(const std::string& path, core::DbType kind = core::DbTypeDsn,
                 const std::string& user = "", const std::string& password = "") {
        const std::string target = kind == core::DbTypeDsn ? dsn_ : "server";
        return runner_.RunScript(path, kind, target, "database", core::DbTypeSqlServer, user,
                                 password);
    }

    // The log with every time line made alike, once its format is checked.
    Lines Log() const {
        static const std::regex time("Time taken to run: \\d\\d:\\d\\d:\\d\\d");
        Lines out;
        for (const auto& line : log_.lines) {
            out.push_back(std::regex_match(line, time) ? kTime : line);
        }
        return out;
    }

    nrv::test::TempDir dir_;
    std::string dsn_;
    nrv::test::RecordingLog log_;
    std::function<void()> repaint_;
    // An Access or SQL Server target resolves to this name.
    std::string resolvedDsn_;
    script::ScriptRunner runner_{log_,
                                 [this] {
                                     if (repaint_) {
                                         repaint_();
                                     }
                                 },
                                 [this](core::DbType, const std::string&, const std::string&,
                                        std::int32_t) { return resolvedDsn_; }};
};

TEST_F(ScriptRunnerTest, StatementsSeparatorsAndTheFinalPass) {
    ASSERT_TRUE(Run("CREATE TABLE t (id INT);\nSELECT id FROM t;\n"));
    // clang-format off
    const Lines body = {"CREATE TABLE t (id INT)", "Complete : 0 row(s) affected", kTime, kSeparator,
                        "SELECT id FROM t", "id", "Complete : 0 row(s) returned", kTime, kSeparator};
    // clang-format on
    Lines withFinalPass = body;
    withFinalPass.push_back(kSeparator);
    EXPECT_EQ(Log(), withFinalPass);

    // Without a line end after the last ";" the input is at its end after the
    // second statement: no extra pass.
    log_.Clear();
    ASSERT_TRUE(Run("DROP TABLE t;\nCREATE TABLE t (id INT);\nSELECT id FROM t;"));
    Lines expected = {"DROP TABLE t", "Complete : 0 row(s) affected", kTime, kSeparator};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(Log(), expected);
}

TEST_F(ScriptRunnerTest, ListsRowsAndReportsEachOutcome) {
    ASSERT_TRUE(Run("CREATE TABLE t (id INT, name TEXT);\n"
                    "INSERT INTO t VALUES (1, 'x');\n"
                    "INSERT INTO t VALUES (2, NULL);\n"
                    "SELECT id, name FROM t;\n"
                    "SELECT id FROM t WHERE id > 5;\n"
                    "select * from t;\n"
                    "SELECT\nid FROM t;\n"
                    "CREATE TABLE u (id INT);\n"
                    "INSERT INTO u SELECT id FROM t;\n"));
    // clang-format off
    const Lines expected = {
        "CREATE TABLE t (id INT, name TEXT)", "Complete : 0 row(s) affected", kTime, kSeparator,
        "INSERT INTO t VALUES (1, 'x')", "Complete : 1 row(s) affected", kTime, kSeparator,
        "INSERT INTO t VALUES (2, NULL)", "Complete : 1 row(s) affected", kTime, kSeparator,
        "SELECT id, name FROM t", "id, name", "1, x", "2, NULL", "Complete : 2 row(s) returned", kTime, kSeparator,
        "SELECT id FROM t WHERE id > 5", "id", "Complete : 0 row(s) returned", kTime, kSeparator,
        // Not "SELECT " in capitals with a blank: run without listing rows.
        "select * from t", "Complete : 0 row(s) affected", kTime, kSeparator,
        "SELECT\r\nid FROM t", "Complete : 0 row(s) affected", kTime, kSeparator,
        "CREATE TABLE u (id INT)", "Complete : 0 row(s) affected", kTime, kSeparator,
        // Listed as a query: the insert is done, there are no columns, and the
        // fetch fails for want of a result set. SQLite says nothing about
        // why, so the error names the call.
        "INSERT INTO u SELECT id FROM t", "", "Error : SQLFetchScroll failed and the driver gave no diagnostic message",
        "Complete : 0 row(s) returned", kTime, kSeparator,
        kSeparator};
    // clang-format on
    EXPECT_EQ(Log(), expected);
    ASSERT_EQ(runner_.Summary().failed.size(), 1u);
    EXPECT_EQ(runner_.Summary().failed[0].number, 9);
    EXPECT_EQ(runner_.Summary().failed[0].firstLine, 10);
}

TEST_F(ScriptRunnerTest, FailingStatementsAreLoggedAndTheRunGoesOn) {
    ASSERT_TRUE(
        Run("INSERT INTO missing VALUES (1);\nSELECT * FROM missing;\nCREATE TABLE t (id INT);\n"));
    // clang-format off
    const Lines expected = {"INSERT INTO missing VALUES (1)", "Error : [SQLite]no such table: missing (1)",
                            "Complete : 0 row(s) affected", kTime, kSeparator,
                            "SELECT * FROM missing", "Error : [SQLite]no such table: missing (1)",
                            "Complete : 0 row(s) returned", kTime, kSeparator,
                            "CREATE TABLE t (id INT)", "Complete : 0 row(s) affected", kTime, kSeparator,
                            kSeparator};
    // clang-format on
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(runner_.Summary().statementsRun, 3);
    ASSERT_EQ(runner_.Summary().failed.size(), 2u);
    EXPECT_EQ(runner_.Summary().failed[1].firstLine, 2);
}

TEST_F(ScriptRunnerTest, EmptyScriptGivesOneSeparator) {
    ASSERT_TRUE(Run(""));
    EXPECT_EQ(Log(), Lines{kSeparator});
}

TEST_F(ScriptRunnerTest, LoneSemicolonLineEndsTheScript) {
    // What follows the fence is never read, destructive or not.
    ASSERT_TRUE(Run("CREATE TABLE t (id INT);\n\n;\nDROP TABLE t;\nnot even SQL\n"));
    EXPECT_EQ(Log(), (Lines{"CREATE TABLE t (id INT)", "Complete : 0 row(s) affected", kTime,
                            kSeparator, kSeparator}));
    EXPECT_EQ(runner_.Summary().statementsRun, 1);
    EXPECT_EQ(runner_.Summary().endedAtLine, 3);

    log_.Clear();
    ASSERT_TRUE(Run("SELECT id FROM t;\n"));
    EXPECT_EQ(Log(), (Lines{"SELECT id FROM t", "id", "Complete : 0 row(s) returned", kTime,
                            kSeparator, kSeparator}));
    EXPECT_EQ(runner_.Summary().endedAtLine, 0);
}

TEST_F(ScriptRunnerTest, EarlyStops) {
    const std::string missing = (dir_.Path() / "missing.sql").string();
    // An empty DSN name: nothing is tried, the script is not opened.
    EXPECT_FALSE(
        runner_.RunScript(missing, core::DbTypeDsn, "", "", core::DbTypeSqlServer, "", ""));
    EXPECT_EQ(Log(), Lines{kUnableToConnect});

    // A target that cannot be reached stops the run before the script is opened.
    log_.Clear();
    EXPECT_FALSE(runner_.RunScript(missing, core::DbTypeDsn, "no_such_dsn", "",
                                   core::DbTypeSqlServer, "", ""));
    EXPECT_EQ(Log(), (Lines{kNoDsn, kUnableToConnect}));

    // A reachable target and a missing script.
    log_.Clear();
    EXPECT_FALSE(RunFile(missing));
    EXPECT_EQ(Log(), Lines{"Unable to open the input file"});

    // No target kind chosen, a stored number that names none, or an Access /
    // SQL Server target that could not be registered.
    for (std::int32_t stored : {-1, 0, 2, 3, 77}) {
        log_.Clear();
        EXPECT_FALSE(Run("SELECT 1;\n", core::DbTypeFromInt(stored)));
        EXPECT_EQ(Log(), Lines{kUnableToConnect}) << stored;
    }
}

TEST_F(ScriptRunnerTest, ReadErrorEndsTheRun) {
    // Reading /proc/self/mem at its start fails with an I/O error.
    EXPECT_FALSE(RunFile("/proc/self/mem"));
    EXPECT_EQ(Log(), Lines{"Unable to read the input file"});
}

TEST_F(ScriptRunnerTest, AStatementOverTheLimitStopsTheRunUnrun) {
    runner_.SetStatementLimit(1 << 20);
    const std::string big = "INSERT INTO t VALUES ('" + std::string(1 << 20, 'x') + "');\n";
    ASSERT_TRUE(Run("CREATE TABLE t (v TEXT);\n"));
    log_.Clear();
    EXPECT_FALSE(Run("INSERT INTO t VALUES ('small');\n" + big + "DELETE FROM t;\n"));
    const std::string refused = "The statement that begins at line 2 is longer than 1048576 "
                                "bytes, the most a statement may hold; it was not run";
    EXPECT_EQ(Log(), (Lines{"INSERT INTO t VALUES ('small')", "Complete : 1 row(s) affected", kTime,
                            kSeparator, refused, "Unable to read the input file"}));

    // A stream without line ends is refused the same way, at its first line.
    log_.Clear();
    EXPECT_FALSE(RunFile("/dev/zero"));
    EXPECT_EQ(Log(), (Lines{"The statement that begins at line 1 is longer than 1048576 bytes, "
                            "the most a statement may hold; it was not run",
                            "Unable to read the input file"}));
}

TEST_F(ScriptRunnerTest, AStatementOverTheLimitRollsTheOneTransactionBack) {
    runner_.SetStatementLimit(1 << 10);
    const auto path = dir_.WriteFile("tx.sql", "CREATE TABLE t (v TEXT);\n"
                                               "INSERT INTO t VALUES ('small');\n"
                                               "INSERT INTO t VALUES ('" +
                                                   std::string(1 << 10, 'x') + "');\n");
    core::RunRequest request;
    request.kind = core::DbTypeDsn;
    request.target = dsn_;
    request.scriptPath = path.string();
    request.singleTransaction = true;
    EXPECT_FALSE(runner_.RunScript(request));
    const Lines end(log_.lines.end() - 3, log_.lines.end());
    EXPECT_EQ(end, (Lines{"The statement that begins at line 3 is longer than 1024 bytes, the "
                          "most a statement may hold; it was not run",
                          "Unable to read the input file",
                          "Rolled back: nothing of this run was committed"}));
    EXPECT_EQ(runner_.Summary().transaction, script::RunSummary::Transaction::RolledBack);
    log_.Clear();
    EXPECT_TRUE(Run("SELECT v FROM t;\n"));
    EXPECT_EQ(log_.lines.at(1).rfind("Error : [SQLite]no such table: t", 0), 0u)
        << log_.lines.at(1);
}

TEST_F(ScriptRunnerTest, StatementConnectionFailureStopsTheRunWithoutSeparator) {
    // After the first statement the database file gives way to a folder: the
    // control connection stays open, the next statement cannot connect.
    repaint_ = [this] {
        std::filesystem::remove(dir_.Path() / "run.db");
        std::filesystem::create_directory(dir_.Path() / "run.db");
    };
    EXPECT_FALSE(
        Run("CREATE TABLE t (id INT);\nINSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\n"));
    // clang-format off
    const Lines expected = {"CREATE TABLE t (id INT)", "Complete : 0 row(s) affected", kTime, kSeparator,
                            "INSERT INTO t VALUES (1)", "Error : [unixODBC][SQLite]connect failed", kUnableToConnect};
    // clang-format on
    EXPECT_EQ(Log(), expected);
    ASSERT_EQ(runner_.Summary().failed.size(), 1u);
    EXPECT_EQ(runner_.Summary().failed[0].number, 2);
}

TEST_F(ScriptRunnerTest, UnexpectedErrorsAreLoggedExceptForDrop) {
    // A failure that is no ODBC error, raised while a statement is logged.
    log_.onAppend = [](std::string_view line) {
        if (line == "Complete : 0 row(s) affected") {
            throw std::runtime_error("boom\n\tdetail");
        }
    };
    ASSERT_TRUE(
        Run("DROP TABLE IF EXISTS t;\ndrop table if exists t;\nCREATE TABLE t (id INT);\n"));
    log_.onAppend = nullptr;
    // clang-format off
    const Lines expected = {"DROP TABLE IF EXISTS t", kSeparator,
                            "drop table if exists t", "An error has occurred <boom\rdetail>\n<drop table if exists t>",
                            kSeparator,
                            "CREATE TABLE t (id INT)", "An error has occurred <boom\rdetail>\n<CREATE TABLE t (id INT)>",
                            kSeparator, kSeparator};
    // clang-format on
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(runner_.Summary().failed.size(), 2u);
}

TEST_F(ScriptRunnerTest, SqlServerTargetsGetTheRewrites) {
    resolvedDsn_ = dsn_;
    ASSERT_TRUE(Run("CREATE TABLE t (f INT, s TEXT);\n"
                    "INSERT INTO t VALUES (1, 'IS TRUE');\n"
                    "DELETE * FROM t WHERE f = TRUE;\n",
                    core::DbTypeSqlServer));
    // clang-format off
    const Lines expected = {"CREATE TABLE t (f INT, s TEXT)", "Complete : 0 row(s) affected", kTime, kSeparator,
                            "INSERT INTO t VALUES (1, 'IS TRUE')", "Complete : 1 row(s) affected", kTime, kSeparator,
                            "DELETE  FROM t WHERE f =1", "Complete : 1 row(s) affected", kTime, kSeparator,
                            kSeparator};
    // clang-format on
    EXPECT_EQ(Log(), expected);
}

class PostgresRunTest : public ScriptRunnerTest {
protected:
    void SetUp() override {
        ScriptRunnerTest::SetUp();
        pg_ = PgServer::Shared();
        ASSERT_NE(pg_, nullptr) << PgServer::StartError();
        ASSERT_TRUE(
            pg_->Psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public; GRANT ALL ON SCHEMA "
                      "public TO PUBLIC;"
                      "DROP ROLE IF EXISTS alice; CREATE ROLE alice LOGIN PASSWORD 'secret';"));
        pg_->SetDsn(dsn_);
    }
    PgServer* pg_ = nullptr;
};

TEST_F(PostgresRunTest, DriverFactsShowInTheLog) {
    ASSERT_TRUE(
        Run("CREATE TABLE a (x INT);\nCREATE TABLE b (x INT);\nINSERT INTO a SELECT * FROM b;\n"
            "SELEC 1;\n"));
    // clang-format off
    const Lines expected = {
        // PostgreSQL reports no count after a table definition.
        "CREATE TABLE a (x INT)", "Complete", kTime, kSeparator,
        "CREATE TABLE b (x INT)", "Complete", kTime, kSeparator,
        // Its fetch after an insert run as a query just finds no rows.
        "INSERT INTO a SELECT * FROM b", "", "Complete : 0 row(s) returned", kTime, kSeparator,
        "SELEC 1", "Error : ERROR: syntax error at or near \"SELEC\";\nError while preparing parameters",
        "Complete : 0 row(s) affected", kTime, kSeparator,
        kSeparator};
    // clang-format on
    EXPECT_EQ(Log(), expected);
}

TEST_F(PostgresRunTest, CredentialsGoOnlyToSqlServerConnections) {
    // A DSN target ignores what the user typed: the data source's own login.
    ASSERT_TRUE(Run("SELECT current_user;\n", core::DbTypeDsn, "alice", "secret"));
    EXPECT_EQ(Log()[2], "postgres");

    // A SQL Server target carries them to the control connection and to every
    // statement's connection.
    resolvedDsn_ = dsn_;
    log_.Clear();
    ASSERT_TRUE(Run("SELECT current_user;\nSELECT session_user;\n", core::DbTypeSqlServer, "alice",
                    "secret"));
    EXPECT_EQ(Log()[2], "alice");
    EXPECT_EQ(Log()[8], "alice");

    // Credentials the server refuses stop the run at the control connection.
    log_.Clear();
    EXPECT_FALSE(Run("SELECT 1;\n", core::DbTypeSqlServer, "nobody_here", ""));
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0].rfind("Error : ", 0), 0u);
    EXPECT_EQ(Log()[1], kUnableToConnect);
}

} // namespace
