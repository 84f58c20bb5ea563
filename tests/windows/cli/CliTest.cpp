// nrvsqldivevi-cli.exe as a script or CI job sees it: exit statuses, the
// summary on standard error, and a log in binary mode, CR LF after each line
// and a statement's own CR LF kept, from a script read byte for byte.
#include "machinestore/MachineServices.h"
#include "settings/SavedSettings.h"
#include "support/OdbcSandbox.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using nrv::test::OdbcSandbox;
using nrv::test::ProgramResult;

class CliTest : public ::testing::Test {
protected:
    ProgramResult Cli(const std::string& args, const std::string& input = {}) {
        return nrv::test::RunProgram(nrv::test::QuoteArgument(NRV_CLI_PATH) + " " + args,
                                     dir_.Path(), input);
    }
    std::string Script(const std::string& text) {
        return nrv::test::QuoteArgument(dir_.WriteFile("s.sql", text).string());
    }
    nrv::test::TempDir dir_;
};

TEST_F(CliTest, ExitStatusAndSummaryTellHowTheRunEnded) {
    OdbcSandbox::Instance().SetSqliteDsn("cli_db", dir_.Path() / "cli.db");

    ProgramResult ok =
        Cli("--dsn cli_db " + Script("CREATE TABLE t (id INT);\r\nINSERT INTO t VALUES (1);\r\n"));
    EXPECT_EQ(ok.exitCode, 0u) << ok.err;
    EXPECT_EQ(ok.err, "nrvsqldivevi-cli: 2 statement(s) run, 0 failed\r\n");
    EXPECT_EQ(ok.out.rfind("CREATE TABLE t (id INT)\r\nComplete : 0 row(s) affected\r\n", 0), 0u)
        << ok.out;

    ProgramResult failed =
        Cli("--dsn cli_db " + Script("SELECT id FROM t;\r\nINSERT INTO nope\r\nVALUES (1);\r\n"
                                     "SELECT *\r\nFROM nope\r\nGO\r\n"));
    EXPECT_EQ(failed.exitCode, 1u);
    EXPECT_EQ(failed.err,
              "nrvsqldivevi-cli: 3 statement(s) run, 2 failed: statement 2 (lines 2-3), "
              "statement 3 (lines 4-6)\r\n");
    // The joined statement keeps its CR LF, marked as the same log line's;
    // the log line after it ends in one CR LF, never CR CR LF.
    EXPECT_NE(failed.out.find("INSERT INTO nope\r\n| VALUES (1)\r\nError : "), std::string::npos)
        << failed.out;
    EXPECT_EQ(failed.out.find("\r\r\n"), std::string::npos);

    ProgramResult stopped = Cli("--dsn no_such_dsn " + Script("SELECT 1;\r\n"));
    EXPECT_EQ(stopped.exitCode, 2u);
    EXPECT_EQ(stopped.out.rfind("Error : ", 0), 0u) << stopped.out;
    EXPECT_NE(stopped.out.find("\r\nUnable to connect to the database you specified, please check "
                               "your settings\r\n"),
              std::string::npos)
        << stopped.out;

    const std::string missingPath = (dir_.Path() / "missing.sql").string();
    ProgramResult missing = Cli("--dsn cli_db " + nrv::test::QuoteArgument(missingPath));
    EXPECT_EQ(missing.exitCode, 2u);
    EXPECT_EQ(missing.out, "Unable to open the input file\r\n");
    // The reason is the system's own for the failed open, ERROR_FILE_NOT_FOUND
    // with its text, not whatever the C runtime's errno last held.
    const std::string opening =
        "nrvsqldivevi-cli: unable to open the input file " + missingPath + ": ";
    const std::string code = " (error 2)\r\n";
    ASSERT_EQ(missing.err.rfind(opening, 0), 0u) << missing.err;
    const std::size_t end = missing.err.find(code);
    ASSERT_NE(end, std::string::npos) << missing.err;
    const std::string reason = missing.err.substr(opening.size(), end - opening.size());
    EXPECT_FALSE(reason.empty()) << missing.err;
    EXPECT_EQ(missing.err.find('\n'), end + code.size() - 1) << missing.err;

    ProgramResult usage = Cli("--bogus x.sql");
    EXPECT_EQ(usage.exitCode, 64u);
    EXPECT_TRUE(usage.out.empty());
}

// A Windows console shows and copies CR LF lines, and its user stops a
// program with Ctrl+C or Ctrl+Break, not with a signal.
TEST_F(CliTest, HelpVersionAndMessagesUseCrLfAndNameTheConsoleKeys) {
    const auto bareLineFeed = [](const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
                return true;
            }
        }
        return false;
    };
    ProgramResult help = Cli("--help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_EQ(help.out.rfind("usage: nrvsqldivevi-cli --dsn NAME", 0), 0u) << help.out;
    EXPECT_FALSE(bareLineFeed(help.out));
    EXPECT_NE(help.out.find("Ctrl+C or Ctrl+Break cancels"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("SIG"), std::string::npos) << help.out;

    ProgramResult version = Cli("--version");
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(version.out.rfind("nrvsqldivevi-cli ", 0), 0u);
    EXPECT_EQ(version.out.find("\r\n"), version.out.size() - 2) << version.out;

    ProgramResult usage = Cli("--session=1 --dsn d x.sql");
    EXPECT_EQ(usage.exitCode, 64u);
    EXPECT_EQ(usage.err, "nrvsqldivevi-cli: --session takes no value; try --help\r\n");

    ProgramResult unknown = Cli("--dsn no_such_source " + Script("SELECT 1;\r\n"));
    EXPECT_EQ(unknown.exitCode, 2u);
    EXPECT_NE(unknown.err.find("knows no data source named \"no_such_source\""), std::string::npos)
        << unknown.err;
    EXPECT_FALSE(bareLineFeed(unknown.err + unknown.out));
}

TEST_F(CliTest, ADashReadsTheScriptFromStandardInput) {
    ProgramResult split = Cli("--split=x -", "SELECT 1;\r\n");
    EXPECT_EQ(split.exitCode, 64u);
    split = Cli("--define=T=t1 --split -", "SELECT 1\r\nFROM $(t);\r\n");
    EXPECT_EQ(split.exitCode, 0u) << split.err;
    EXPECT_EQ(split.out, "{\"statement\":1,\"first_line\":1,\"last_line\":2,"
                         "\"text\":\"SELECT 1\\r\\nFROM t1\",\"warnings\":[]}\r\n");
}

// Auto-commit, the commit and the rollback pass through Wine's odbc32 to
// the driver as on Linux.
TEST_F(CliTest, OneTransactionIsCommittedOrRolledBack) {
    OdbcSandbox::Instance().SetSqliteDsn("cli_tx", dir_.Path() / "tx.db");
    const std::string table = "CREATE TABLE t (id INT);\r\nINSERT INTO t VALUES (1);\r\n";
    ProgramResult failed = Cli("--single-transaction --dsn cli_tx " +
                               Script(table + "INSERT INTO nope VALUES (2);\r\n"));
    EXPECT_EQ(failed.exitCode, 3u) << failed.out;
    EXPECT_TRUE(failed.out.ends_with("Run stopped: statement 3 (line 3) failed\r\n"
                                     "Rolled back: nothing of this run was committed\r\n"))
        << failed.out;
    ProgramResult clean = Cli("--single-transaction --dsn cli_tx " + Script(table));
    EXPECT_EQ(clean.exitCode, 0u) << clean.out;
    EXPECT_TRUE(clean.out.ends_with("Committed\r\n")) << clean.out;
    ProgramResult kept = Cli("--dsn cli_tx " + Script("SELECT id FROM t;\r\n"));
    EXPECT_NE(kept.out.find("id\r\n1\r\nComplete : 1 row(s) returned"), std::string::npos)
        << kept.out;
}

TEST_F(CliTest, TheScriptIsReadByteForByte) {
    OdbcSandbox::Instance().SetSqliteDsn("cli_bytes", dir_.Path() / "bytes.db");
    // A Ctrl-Z byte does not end the file, and CR LF is not turned into LF
    // before the reader cuts the statements.
    ProgramResult run =
        Cli("--dsn cli_bytes " + Script("CREATE TABLE t (s TEXT);\r\n"
                                        "INSERT INTO t VALUES ('a\x1a"
                                        "b');\r\nINSERT INTO t VALUES ('c\r\nd');\r\n"
                                        "SELECT s FROM t;\r\n"));
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("\r\ns\r\na\x1a"
                           "b\r\nc\r\n| d\r\nComplete : 2 row(s) returned\r\n"),
              std::string::npos)
        << run.out;

    ProgramResult split = Cli("--split " + Script("SELECT 1;\r\n\x1a\r\nSELECT\r\n2;\r\n"));
    EXPECT_EQ(split.exitCode, 0u);
    EXPECT_EQ(split.out,
              "{\"statement\":1,\"first_line\":1,\"last_line\":1,\"text\":\"SELECT 1\","
              "\"warnings\":[]}\r\n"
              "{\"statement\":2,\"first_line\":2,\"last_line\":4,\"text\":\"\\u001a\\r\\nSELECT"
              "\\r\\n2\",\"warnings\":[{\"line\":3,\"message\":\"this statement begins with a "
              "SELECT that holds no \\\"SELECT \\\" (in capitals, followed by a blank), so it runs "
              "as a non-query and the rows it returns are not listed; write SELECT in capitals "
              "followed by a blank\"}]}\r\n");
}

TEST_F(CliTest, ThePasswordComesFromStandardInputOrTheConsoleOnly) {
    const std::string sqlServer = "--server db01 --database Norvanta --user sa ";
    // No SQL Server driver is known to this prefix's installer: the run stops
    // at the registration, after the password was read, and shows it nowhere.
    ProgramResult piped =
        Cli(sqlServer + "--password-stdin " + Script("SELECT 1;\r\n"), "pa55word\r\n");
    EXPECT_EQ(piped.exitCode, 2u) << piped.err;
    EXPECT_EQ(piped.out,
              "Unable to connect to the database you specified, please check your settings\r\n");
    EXPECT_EQ((piped.out + piped.err).find("pa55word"), std::string::npos);

    ProgramResult empty = Cli(sqlServer + "--password-stdin " + Script("SELECT 1;\r\n"));
    EXPECT_EQ(empty.exitCode, 64u);
    EXPECT_NE(empty.err.find("no password line on standard input"), std::string::npos);

    ProgramResult noConsole = Cli(sqlServer + Script("SELECT 1;\r\n"));
    EXPECT_EQ(noConsole.exitCode, 64u) << noConsole.out;
    EXPECT_NE(noConsole.err.find("no terminal to ask for the password of sa; give it on standard "
                                 "input with --password-stdin"),
              std::string::npos)
        << noConsole.err;
}

TEST_F(CliTest, APasswordOnStandardInputLeavesNoRoomForTheScriptThere) {
    // Standard input is redirected from the work folder's program-in.bin: the
    // script named by that file, under another spelling of its path too, is
    // the same file by its volume and index and is refused before a read.
    const std::string input = (dir_.Path() / "program-in.bin").string();
    std::string otherSpelling = input;
    std::replace(otherSpelling.begin(), otherSpelling.end(), '\\', '/');
    for (const std::string& path : {input, otherSpelling}) {
        ProgramResult run = Cli("--server db01 --database Norvanta --user sa --password-stdin " +
                                    nrv::test::QuoteArgument(path),
                                "SELECT 1;\r\n");
        EXPECT_EQ(run.exitCode, 64u) << path;
        EXPECT_TRUE(run.out.empty()) << path;
        EXPECT_EQ(run.err.rfind("nrvsqldivevi-cli: --password-stdin takes the password from "
                                "standard input, so the script cannot come from there as well; "
                                "give the script as a file; try --help\r\n",
                                0),
                  0u)
            << path << "\n"
            << run.err;
    }
}

TEST_F(CliTest, WithoutATargetTheSettingsSavedInTheRegistryRun) {
    OdbcSandbox::Instance().SetSqliteDsn("cli_saved", dir_.Path() / "saved.db");
    const auto script = dir_.WriteFile("saved.sql", "CREATE TABLE s (id INT);\r\n");
    {
        auto [store, protector] = machinestore::CreateMachineServices();
        settings::SavedSettings saved;
        saved.DbType = 1; // an existing data source
        saved.DsnName = "cli_saved";
        saved.FileName = script.string();
        saved.Password = "never shown";
        settings::SaveSettings(*store, *protector, saved);
    }
    ProgramResult run = Cli("");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("CREATE TABLE s (id INT)\r\nComplete : 0 row(s) affected\r\n", 0), 0u)
        << run.out;
    EXPECT_EQ((run.out + run.err).find("never shown"), std::string::npos);
}

} // namespace
