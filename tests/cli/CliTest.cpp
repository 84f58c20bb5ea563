// nrvsqldivevi-cli as a script or CI job sees it: standard output, standard
// error and the exit status.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>

using nrv::test::OdbcSandbox;
using nrv::test::ReadFile;

namespace {

using Result = nrv::test::CliResult;

// Drives the command-line program through whole runs and compares its exit status and both output
// streams, often to the exact byte. A test writes a script into its own temporary folder, runs the
// program on it and reads the captured Result. Where a run needs a database, the data source is
// registered beforehand, and successive runs in one test share that database, so later ones see
// the tables of earlier ones. The statuses told apart are 0 for a run without failures, 1 for
// failed statements, 2 for a run that could not go on and 64 for a usage error.
class CliTest : public ::testing::Test {
protected:
    Result Cli(const std::string& args) { return nrv::test::RunCliIn(dir_.Path(), args); }

    // Each call writes to the same s.sql, so a path from an earlier call then leads to the new
    // text.
    std::string Script(const std::string& text) { return dir_.WriteFile("s.sql", text).string(); }

    nrv::test::TempDir dir_;
};

TEST_F(CliTest, ExitStatusTellsHowTheRunEnded) {
    OdbcSandbox::Instance().SetSqliteDsn("cli_db", dir_.Path() / "cli.db");

    // This run leaves table t in cli.db, and the first SELECT of the next run depends on it.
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
    // The log lines as the log holds them, one line feed after each; joined
    // statement lines keep their CR LF, and the line after it is marked as
    // the same log line's.
    EXPECT_NE(failed.out.find("INSERT INTO nope\r\n| VALUES (1)\nError : "), std::string::npos)
        << failed.out;

    // Without a connection no statement can run, hence 2 and not the 1 of failed statements.
    Result stopped = Cli("--dsn no_such_dsn " + Script("SELECT 1;\n"));
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(
        stopped.out,
        "Error : [unixODBC][Driver Manager]Data source name not found and no default driver "
        "specified\nUnable to connect to the database you specified, please check your settings\n");

    // The fixed sentence goes to standard output, while the path and the system's reason go to
    // standard error.
    Result missing = Cli("--dsn cli_db " + (dir_.Path() / "missing.sql").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "Unable to open the input file\n");
    EXPECT_EQ(missing.err.rfind("nrvsqldivevi-cli: unable to open the input file " +
                                    (dir_.Path() / "missing.sql").string() +
                                    ": No such file or directory\n",
                                0),
              0u)
        << missing.err;
}

TEST_F(CliTest, AUsageErrorIsOneLineWithTheReason) {
    // The reason is the exact text between the program's name and "; try --help". The single
    // quotes in some arguments are for the shell: '--define=a b=1' arrives as one argument whose
    // name, "a b", is refused for its blank.
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--dsn", "--dsn needs a value"},
        {"--bogus x.sql", "unknown option --bogus"},
        {"--bogus=1 x.sql", "unknown option --bogus"},
        {"--dsn d a.sql b.sql", "more than one script file given"},
        {"--split --dsn d a.sql",
         "--split connects to nothing; it takes no target and no run option"},
        {"--session=yes --dsn d a.sql", "--session takes no value"},
        {"--split=x a.sql", "--split takes no value"},
        {"--password=secret --dsn d a.sql",
         "a password is never taken from the command line: give --password-stdin, or let the "
         "program ask at the terminal"},
        {"--dsn d --connect 'DRIVER=x' a.sql",
         "give one target: --dsn, --connect, --access or --server"},
        {"--user u a.sql", "--user goes with --server, --dsn or --connect"},
        {"--define x --dsn d a.sql",
         "--define takes NAME=VALUE, NAME being letters, digits and _, not \"x\""},
        {"'--define=a b=1' --dsn d a.sql",
         "--define takes NAME=VALUE, NAME being letters, digits and _, not \"a b=1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Cli(c.args);
        EXPECT_EQ(r.status, 64);
        // Nothing on standard output: a script that reads it never takes a usage message for a
        // result.
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.err, std::string("nrvsqldivevi-cli: ") + c.reason + "; try --help\n");
    }
}

TEST_F(CliTest, APasswordOnStandardInputLeavesNoRoomForTheScriptThere) {
    const std::string script = Script("SELECT 1;\n");
    const std::string login = " --server 127.0.0.1 --database db --user sa --password-stdin ";
    // The second command names an ordinary file that is also redirected to standard input, so
    // looking for "-" or /dev/stdin in the arguments would not be enough to catch it.
    for (const std::string& command :
         {login + "/dev/stdin < /dev/null", login + script + " < " + script,
          login + "/dev/stdin < " + script, login + "- < " + script}) {
        const auto err = dir_.Path() / "err.txt";
        // RunCliIn is not used because it adds its own "<" after the arguments, and the shell lets
        // the last redirection win, which would undo the ones under test.
        const int raw = std::system(
            (std::string(NRV_CLI_PATH) + command + " > /dev/null 2> " + err.string()).c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 64) << command;
        EXPECT_EQ(ReadFile(err).rfind("nrvsqldivevi-cli: --password-stdin takes the password from "
                                      "standard input, so the script cannot come from there as "
                                      "well; give the script as a file; try --help\n",
                                      0),
                  0u)
            << command;
    }
}

TEST_F(CliTest, VersionAndHelpAnswerBeforeAnythingElse) {
    // Whatever else the command line holds, nothing runs and nothing is refused.
    Result version = Cli("--dsn no_such_dsn --version --bogus");
    EXPECT_EQ(version.status, 0) << version.err;
    // NRV_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(version.out, "nrvsqldivevi-cli " NRV_VERSION "\n");
    EXPECT_TRUE(version.err.empty());

    Result help = Cli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: nrvsqldivevi-cli", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

TEST_F(CliTest, SplitAndRunStopAtALoneSemicolonLine) {
    Result r = Cli("--split " + Script("/* c */\nSELECT 'a \"b\"'\nFROM t;\n;\nx\nGO\ntail"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"statement\":1,\"first_line\":2,\"last_line\":3,\"text\":\"SELECT 'a "
                     "\\\"b\\\"'\\r\\nFROM t\",\"warnings\":[]}\n"
                     "{\"end_line\":4,\"reason\":\"a line holding only \\\";\\\" ends the "
                     "script\",\"warnings\":[{\"line\":4,\"message\":\"this line holds only "
                     "\\\";\\\", which ends the script: a run reads nothing after it, so lines 5 "
                     "to 7 never run; remove the line (to end the statement before it, put the "
                     "\\\";\\\" at the end of that statement's last line)\"}]}\n");

    // A run stops at the same line and says so after its counts.
    OdbcSandbox::Instance().SetSqliteDsn("cli_fence", dir_.Path() / "fence.db");
    Result run = Cli("--dsn cli_fence " + Script("CREATE TABLE t (id INT);\n;\nDROP TABLE t;\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "nrvsqldivevi-cli: 1 statement(s) run, 0 failed; the run ended at line 2, "
                       "which holds only \";\": such a line ends the script, and what follows it "
                       "was not read\n");
    EXPECT_EQ(run.out.find("DROP"), std::string::npos) << run.out;
}

TEST_F(CliTest, AScriptCutShortWhileAStatementRunsStopsTheRun) {
    nrv::test::PgServer* pg = nrv::test::PgServer::Shared();
    ASSERT_NE(pg, nullptr) << nrv::test::PgServer::StartError();
    pg->SetDsn("cli_pg");
    // The DELETE lies past the reader's first chunk, so it is read only after
    // the cut; cut at its WHERE it would delete every row.
    std::string text = "DROP TABLE IF EXISTS cli_cut;\nCREATE TABLE cli_cut (id INT);\n"
                       "INSERT INTO cli_cut SELECT generate_series(1, 10);\n"
                       "SELECT pg_sleep(2) AS slept;\n";
    // At 45 to 49 bytes a line this adds well over a megabyte between the slow SELECT and the
    // DELETE.
    for (int i = 0; i < 30000; ++i) {
        text += "/* padding line " + std::to_string(i) + " of a long comment block */\n";
    }
    text += "DELETE FROM cli_cut WHERE id = 5;\n";
    const std::string path = Script(text);

    // Another program cuts the file once the server runs the slow statement.
    std::thread other([&] {
        // The time limit lets the thread finish, and join return, even if the slow statement is
        // never seen.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The DO block raises an exception until the statement shows up among the server's
        // activities, so Psql returns false until then. The polling query itself begins with DO
        // and cannot match the LIKE pattern.
        while (std::chrono::steady_clock::now() < until &&
               !pg->Psql("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                         "query LIKE 'SELECT pg_sleep(2)%') THEN RAISE EXCEPTION 'not yet'; "
                         "END IF; END $$;")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The offset of the last " WHERE" becomes the new file size, which leaves "DELETE FROM
        // cli_cut" with no condition as the end of the file.
        std::filesystem::resize_file(path, text.rfind(" WHERE"));
    });
    Result run = Cli("--dsn cli_pg " + path);
    // The join must come before any fatal check: returning from the test with the thread still
    // joinable would end the whole process. It also ensures that the file is left alone before
    // Script rewrites it below.
    other.join();
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string end = "The script file got shorter while it was being read\n"
                            "Unable to read the input file\n";
    // With a shorter output the subtraction below would wrap around and substr would throw.
    ASSERT_GE(run.out.size(), end.size());
    EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end) << run.out;
    EXPECT_EQ(run.out.find("DELETE"), std::string::npos);

    // All 10 rows are still there, so the shortened DELETE did not reach the server; with row 5
    // gone the count would be 9, with every row gone 0.
    Result count = Cli("--dsn cli_pg " + Script("SELECT count(*) AS n FROM cli_cut;\n"));
    EXPECT_NE(count.out.find("\nn\n10\n"), std::string::npos) << count.out;
}

} // namespace
