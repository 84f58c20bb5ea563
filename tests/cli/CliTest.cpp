// nrvsqldivevi-cli as a script or CI job sees it: standard output, standard
// error and the exit status.
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

using nrv::test::OdbcSandbox;
using nrv::test::ReadFile;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    Result Cli(const std::string& args) {
        const auto out = dir_.Path() / "out.txt";
        const auto err = dir_.Path() / "err.txt";
        const std::string cmd = std::string(NRV_CLI_PATH) + " " + args + " < /dev/null > " +
                                out.string() + " 2> " + err.string();
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }

    std::string Script(const std::string& text) { return dir_.WriteFile("s.sql", text).string(); }

    nrv::test::TempDir dir_;
};

TEST_F(CliTest, ExitStatusTellsHowTheRunEnded) {
    OdbcSandbox::Instance().SetSqliteDsn("cli_db", dir_.Path() / "cli.db");

    Result ok =
        Cli("--dsn cli_db " + Script("CREATE TABLE t (id INT);\nINSERT INTO t VALUES (1);\n"));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "nrvsqldivevi-cli: 2 statement(s) run, 0 failed\n");
    EXPECT_EQ(ok.out.rfind("CREATE TABLE t (id INT)\nComplete : 0 row(s) affected\n", 0), 0u)
        << ok.out;

    Result failed =
        Cli("--dsn cli_db " + Script("SELECT id FROM t;\nINSERT INTO nope\nVALUES (1);\n"
                                     "SELECT *\nFROM nope\nGO\n"));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "nrvsqldivevi-cli: 3 statement(s) run, 2 failed: statement 2 (lines 2-3), "
              "statement 3 (lines 4-6)\n");
    // The log lines exactly as the log holds them, one line feed after each;
    // joined statement lines keep their CR LF.
    EXPECT_NE(failed.out.find("INSERT INTO nope\r\nVALUES (1)\nError : "), std::string::npos)
        << failed.out;

    Result stopped = Cli("--dsn no_such_dsn " + Script("SELECT 1;\n"));
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(
        stopped.out,
        "Error : [unixODBC][Driver Manager]Data source name not found and no default driver "
        "specified\nUnable to connect to the database you specified, please check your settings\n");

    Result missing = Cli("--dsn cli_db " + (dir_.Path() / "missing.sql").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "Unable to open the input file\n");
}

TEST_F(CliTest, UsageErrors) {
    for (const char* args :
         {"--dsn", "--bogus x.sql", "--dsn d a.sql b.sql", "--split --dsn d a.sql"}) {
        Result r = Cli(args);
        EXPECT_EQ(r.status, 64) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_NE(r.err.find("usage: nrvsqldivevi-cli"), std::string::npos) << args;
    }
}

TEST_F(CliTest, SplitAndRunStopAtALoneSemicolonLine) {
    Result r = Cli("--split " + Script("/* c */\nSELECT 'a \"b\"'\nFROM t;\n;\nx\nGO\ntail"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"statement\":1,\"first_line\":2,\"last_line\":3,\"text\":\"SELECT 'a "
                     "\\\"b\\\"'\\r\\nFROM t\"}\n"
                     "{\"end_line\":4,\"reason\":\"a line holding only \\\";\\\" ends the "
                     "script\"}\n");

    // A run stops at the same line and says so after its counts.
    OdbcSandbox::Instance().SetSqliteDsn("cli_fence", dir_.Path() / "fence.db");
    Result run = Cli("--dsn cli_fence " + Script("CREATE TABLE t (id INT);\n;\nDROP TABLE t;\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "nrvsqldivevi-cli: 1 statement(s) run, 0 failed; the run ended at line 2, "
                       "which holds only \";\": such a line ends the script, and what follows it "
                       "was not read\n");
    EXPECT_EQ(run.out.find("DROP"), std::string::npos) << run.out;
}

} // namespace
