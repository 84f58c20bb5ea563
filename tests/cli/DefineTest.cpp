// nrvsqldivevi-cli --define: $(NAME) replaced in every statement before it is
// shown and run, quoted text included, and a statement naming a variable
// that is not defined never sent.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

using nrv::test::OdbcSandbox;
using nrv::test::PgServer;

namespace {

using Result = nrv::test::CliResult;

// Runs scripts holding $(NAME) with and without --define, then reads the tables back to see what
// reached the database. The fixture takes the driver from its parameter and prepares an empty
// database with a data source before each test; Rows uses that same source in a further run
// without defines. The splitting test at the end stands outside the fixture, as it needs no
// database.
class DefineTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dsn_ = "define_" + GetParam();
        if (GetParam() == "pg") {
            PgServer* pg = PgServer::Shared();
            // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
            // data source.
            ASSERT_NE(pg, nullptr) << PgServer::StartError();
            // Both tests use the same database name on a shared server, so it is dropped and made
            // anew; otherwise tables of an earlier test could remain.
            pg->Psql("DROP DATABASE IF EXISTS " + dsn_);
            pg->Psql("CREATE DATABASE " + dsn_);
            pg->SetDsn(dsn_, dsn_);
        } else {
            OdbcSandbox::Instance().SetSqliteDsn(dsn_, dir_.Path() / "define.db");
        }
    }

    Result Cli(const std::string& args, const std::string& script) {
        return nrv::test::RunScriptIn(dir_, args, script);
    }

    // The rows of `table` as the log lists them, after its header line.
    std::string Rows(const std::string& table) {
        const Result r = Cli("--dsn " + dsn_, "SELECT id, note FROM " + table + " ORDER BY id;\n");
        const auto header = r.out.find('\n', r.out.find("SELECT "));
        const auto first = r.out.find('\n', header + 1);
        const auto end = r.out.find("Complete :");
        // Without "Complete :" the whole log is returned, so the failed comparison shows what went
        // wrong.
        return end == std::string::npos ? r.out : r.out.substr(first + 1, end - first - 1);
    }

    nrv::test::TempDir dir_;
    std::string dsn_;
};

TEST_P(DefineTest, VariablesAreReplacedEverywhereAndOnlyWhenDefinesAreGiven) {
    // Names match in either case: $(t) finds T and $(n) finds N. "$$(x)" and the unclosed "$(open"
    // stay as written, and x, though undefined, does not stop the run.
    const std::string script = "CREATE TABLE $(T) (id INT, note VARCHAR(40));\n"
                               "INSERT INTO $(t) VALUES (1, '$(Who) $$(x) $(open');\n"
                               "INSERT INTO $(T) VALUES ($(n), 'b');\n";
    // Both spellings of the option are mixed. The value begins after the first "=", so who=Ann=1
    // sets who to "Ann=1"; a define that is never used does no harm.
    const Result r = Cli("--dsn " + dsn_ +
                             " --define T=tab --define=who=Ann=1 --define N=2 "
                             "--define unused=x",
                         script);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("\nINSERT INTO tab VALUES (1, 'Ann=1 $$(x) $(open')\nComplete : 1 row"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Rows("tab"), "1, Ann=1 $$(x) $(open\n2, b\n");

    // With no --define at all, $(Who) is ordinary text and is stored as it stands.
    const Result plain = Cli("--dsn " + dsn_, "CREATE TABLE lit (id INT, note VARCHAR(40));\n"
                                              "INSERT INTO lit VALUES (1, '$(Who)');\n");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Rows("lit"), "1, $(Who)\n");
}

TEST_P(DefineTest, AStatementNamingAnUndefinedVariableStopsTheRunBeforeItIsSent) {
    const std::string script = "CREATE TABLE u (id INT, note VARCHAR(40));\n"
                               "INSERT INTO u VALUES (1, '$(A)');\n"
                               "INSERT INTO u\nVALUES (2, '$(Missing)');\n"
                               "INSERT INTO u VALUES (3, 'c');\n";
    const Result r = Cli("--dsn " + dsn_ + " --define a=x", script);
    EXPECT_EQ(r.status, 2);
    const std::string why =
        "the statement at line 3 uses the variable $(Missing) at line 4, which is not defined";
    EXPECT_EQ(r.err, "nrvsqldivevi-cli: run stopped: " + why +
                         "\nnrvsqldivevi-cli: 2 statement(s) run, 0 failed\n");
    // The 15 is the length of "\nRun stopped: ", which is 14, plus the final line feed.
    EXPECT_EQ(r.out.substr(r.out.size() - why.size() - 15), "\nRun stopped: " + why + "\n");
    // The closing quote after the bracket occurs in the statement but not in the message, so this
    // shows that the statement was not echoed.
    EXPECT_EQ(r.out.find("Missing)'"), std::string::npos);
    // Row 1 got its value from $(A) through the define a=x. Row 3 is missing because the run did
    // not go on past the stop.
    EXPECT_EQ(Rows("u"), "1, x\n");
}

INSTANTIATE_TEST_SUITE_P(Drivers, DefineTest, ::testing::Values("sqlite", "pg"));

TEST(DefineSplit, SplitShowsTheReplacedTextWithTheSameDefines) {
    nrv::test::TempDir dir;
    const auto script =
        dir.WriteFile("s.sql", "SELECT '$(X)';\nSELECT 1\nFROM $(y);\nSELECT $(z);\n");
    // Y=b serves $(y), so splitting ignores case in names as a run does.
    const Result r =
        nrv::test::RunCliIn(dir.Path(), "--define x=a --define Y=b --split " + script.string());
    // The status is 2 even though the two statements before the undefined $(z) have already been
    // printed.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "{\"statement\":1,\"first_line\":1,\"last_line\":1,\"text\":\"SELECT 'a'\","
                     "\"warnings\":[]}\n"
                     "{\"statement\":2,\"first_line\":2,\"last_line\":3,"
                     "\"text\":\"SELECT 1\\r\\nFROM b\",\"warnings\":[]}\n");
    EXPECT_EQ(r.err, "nrvsqldivevi-cli: the statement at line 4 uses the variable $(z) at line 4, "
                     "which is not defined\n");
}

} // namespace
