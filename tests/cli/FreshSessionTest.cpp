// A machine whose ODBC configuration turns connection pooling on: the
// command line and the dialog's engine still give every statement a session
// of its own, so a temporary table of one statement is gone for the next.
#include "easyodbc/Connection.h"
#include "easyodbc/EasyODBCException.h"
#include "engine/ChildScriptRunner.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using nrv::test::ReadFile;

namespace {

const std::string kScript = "CREATE TEMP TABLE fresh_tmp (id INT);\n"
                            "INSERT INTO fresh_tmp VALUES (1);\n";

class FreshSessionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "pg") {
            PgServer* pg = PgServer::Shared();
            ASSERT_NE(pg, nullptr) << PgServer::StartError();
            pg->SetDsn(dsn_);
        } else {
            OdbcSandbox::Instance().SetSqliteDsn(dsn_, dir_.Path() / "fresh.db");
        }
        SetPooling("Yes", "120");
    }
    void TearDown() override { SetPooling("No", "0"); }

    static void SetPooling(const std::string& pooling, const std::string& timeout) {
        OdbcSandbox& sandbox = OdbcSandbox::Instance();
        sandbox.SetDriver("ODBC", {{"Pooling", pooling}});
        sandbox.SetDriver("SQLite3", {{"Driver", OdbcSandbox::DriverPath("libsqlite3odbc.so")},
                                      {"CPTimeout", timeout}});
        sandbox.SetDriver("PostgreSQL ANSI", {{"Driver", OdbcSandbox::DriverPath("psqlodbca.so")},
                                              {"CPTimeout", timeout}});
    }

    std::string dsn_ = "fresh_" + GetParam();
    nrv::test::TempDir dir_;
};

// Without the program's switch, the configuration does hand one session to
// the next connection: what the tests below guard against is real.
TEST_P(FreshSessionTest, TheConfigurationPoolsConnectionsOfOtherPrograms) {
    // In a process of its own, ended without the exit handlers: the driver
    // manager keeps a pooled session open until its process ends, and the
    // leak checker would count it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 2;
        try {
            easyodbc::Connection first;
            first.Open(dsn_, "", "");
            first.Execute("CREATE TEMP TABLE pooled_tmp (id INT)");
            first.Close();
            easyodbc::Connection second;
            second.Open(dsn_, "", "");
            code = second.Execute("INSERT INTO pooled_tmp VALUES (1)") == 1 ? 0 : 1;
        } catch (const easyodbc::EasyODBCException&) {
        }
        std::_Exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second connection did not see the first's table";
}

TEST_P(FreshSessionTest, TheCommandLineOpensANewSessionForEveryStatement) {
    const auto script = dir_.WriteFile("s.sql", kScript);
    const auto out = dir_.Path() / "out.txt";
    const std::string cmd = std::string(NRV_CLI_PATH) + " --dsn " + dsn_ + " " + script.string() +
                            " < /dev/null > " + out.string() + " 2> /dev/null";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string log = ReadFile(out);
    EXPECT_EQ(WEXITSTATUS(raw), 1) << log;
    EXPECT_NE(log.find("INSERT INTO fresh_tmp VALUES (1)\nError : "), std::string::npos) << log;
}

TEST_P(FreshSessionTest, TheDialogsEngineOpensANewSessionForEveryStatement) {
    const auto script = dir_.WriteFile("s.sql", kScript);
    nrv::test::RecordingLog log;
    engine::ChildScriptRunner runner(NRV_ENGINE_PATH, log);
    EXPECT_TRUE(runner.RunScript(
        {core::DbTypeDsn, dsn_, "", core::DbTypeSqlServer, "", "", 1, script.string()}));
    std::size_t insert = 0;
    while (insert < log.lines.size() && log.lines[insert] != "INSERT INTO fresh_tmp VALUES (1)") {
        ++insert;
    }
    ASSERT_LT(insert + 1, log.lines.size());
    EXPECT_EQ(log.lines[insert + 1].rfind("Error : ", 0), 0u) << log.lines[insert + 1];
}

// The driver manager takes a line that begins with "[ODBC]" for the section
// whatever follows the bracket, and pools; so must the program's copy.
TEST_P(FreshSessionTest, PoolingIsSeenAsTheDriverManagerReadsTheSection) {
    const auto file = OdbcSandbox::Instance().OdbcInstIni();
    const std::string configured = ReadFile(file);
    const auto at = configured.find("[ODBC]\n");
    ASSERT_NE(at, std::string::npos) << configured;
    const auto script = dir_.WriteFile("s.sql", kScript);
    for (const std::string header : {"[ODBC] ; connection pooling", "[ODBC]#x", "[odbc]"}) {
        SCOPED_TRACE(header);
        std::string text = configured;
        text.replace(at, 6, header);
        dir_.WriteFile("odbcinst.ini", text);
        std::filesystem::rename(dir_.Path() / "odbcinst.ini", file);
        const auto out = dir_.Path() / "out.txt";
        const std::string cmd = std::string(NRV_CLI_PATH) + " --dsn " + dsn_ + " " +
                                script.string() + " < /dev/null > " + out.string() + " 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1) << ReadFile(out);
        EXPECT_NE(ReadFile(out).find("INSERT INTO fresh_tmp VALUES (1)\nError : "),
                  std::string::npos)
            << ReadFile(out);
    }
    // The dialog's engine makes its copy the same way.
    nrv::test::RecordingLog log;
    engine::ChildScriptRunner runner(NRV_ENGINE_PATH, log);
    EXPECT_TRUE(runner.RunScript(
        {core::DbTypeDsn, dsn_, "", core::DbTypeSqlServer, "", "", 1, script.string()}));
    std::size_t insert = 0;
    while (insert < log.lines.size() && log.lines[insert] != "INSERT INTO fresh_tmp VALUES (1)") {
        ++insert;
    }
    ASSERT_LT(insert + 1, log.lines.size());
    EXPECT_EQ(log.lines[insert + 1].rfind("Error : ", 0), 0u) << log.lines[insert + 1];
}

// What happens before any driver is loaded (the refusal, the private copy of
// the configuration) is the same for every driver: one is enough.
class PoolingRefusalTest : public FreshSessionTest {};

// Where pooling cannot be turned off (here: no temporary folder for the
// private configuration), neither program runs anything, and both say why.
// A private configuration left by a process that has gone is removed.
TEST_P(PoolingRefusalTest, WithPoolingOnThatCannotBeTurnedOffNothingRuns) {
    const auto script = dir_.WriteFile("s.sql", "CREATE TABLE must_not_exist (id INT);\n");
    const auto err = dir_.Path() / "err.txt";
    const std::string cmd = "TMPDIR=" + (dir_.Path() / "gone").string() + " " + NRV_CLI_PATH +
                            " --dsn " + dsn_ + " " + script.string() + " < /dev/null > " +
                            (dir_.Path() / "out.txt").string() + " 2> " + err.string();
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_NE(ReadFile(err).find("connection pooling is on in "), std::string::npos)
        << ReadFile(err);
    EXPECT_EQ(ReadFile(dir_.Path() / "out.txt"), "");

    ASSERT_EQ(setenv("TMPDIR", (dir_.Path() / "gone").c_str(), 1), 0);
    nrv::test::RecordingLog log;
    engine::ChildScriptRunner runner(NRV_ENGINE_PATH, log);
    std::string refusal;
    try {
        runner.RunScript(
            {core::DbTypeDsn, dsn_, "", core::DbTypeSqlServer, "", "", 1, script.string()});
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    unsetenv("TMPDIR");
    EXPECT_NE(refusal.find("connection pooling is on in "), std::string::npos) << refusal;
    EXPECT_TRUE(log.lines.empty());

    // A copy named after a process that is no more goes with the next run.
    const auto temp = dir_.Path() / "temp";
    std::filesystem::create_directories(temp / "nrvsqldivevi-odbc-999999999-abcdef");
    std::filesystem::create_directories(temp / "nrvsqldivevi-odbc-1-abcdef");
    const std::string again = "TMPDIR=" + temp.string() + " " + NRV_CLI_PATH + " --dsn " + dsn_ +
                              " " + script.string() + " < /dev/null > /dev/null 2>&1";
    const int second = std::system(again.c_str());
    ASSERT_TRUE(WIFEXITED(second));
    EXPECT_EQ(WEXITSTATUS(second), 0);
    EXPECT_FALSE(std::filesystem::exists(temp / "nrvsqldivevi-odbc-999999999-abcdef"));
    // Process 1 is still there: its copy stays.
    EXPECT_TRUE(std::filesystem::exists(temp / "nrvsqldivevi-odbc-1-abcdef"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp),
                            std::filesystem::directory_iterator()),
              1);
}

// $ODBCINSTINI may name the file absolutely or climb out of the folder; the
// driver manager joins it to the folder as text. The machine's file is never
// what the private copy overwrites: the first runs on the copy, the second
// is refused.
TEST_P(PoolingRefusalTest, TheCopyNeverOverwritesTheMachinesFile) {
    const OdbcSandbox& sandbox = OdbcSandbox::Instance();
    const std::string before = ReadFile(sandbox.OdbcInstIni());
    const auto script = dir_.WriteFile("s.sql", kScript);
    struct Case {
        std::string env;
        int status;
    };
    const std::vector<Case> cases = {
        {"ODBCSYSINI=/ ODBCINSTINI=" + sandbox.OdbcInstIni().string(), 1},
        {"ODBCINSTINI=../" + sandbox.Dir().filename().string() +
             "/odbcinst.ini TMPDIR=" + sandbox.Dir().parent_path().string(),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const std::string cmd = c.env + " " + NRV_CLI_PATH + " --dsn " + dsn_ + " " +
                                script.string() + " < /dev/null > /dev/null 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        EXPECT_EQ(ReadFile(sandbox.OdbcInstIni()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, FreshSessionTest, ::testing::Values("sqlite", "pg"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });
INSTANTIATE_TEST_SUITE_P(Drivers, PoolingRefusalTest, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

} // namespace
