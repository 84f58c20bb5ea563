// --check, the warnings of --split and --warnings, and --dialect postgresql,
// as a shell script or CI job sees them.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

using nrv::test::OdbcSandbox;

namespace {

using Result = nrv::test::CliResult;

// Runs the command-line program through the shell on small scripts and checks its exit status,
// standard output and standard error. A test first writes its script into the fixture's temporary
// folder, then passes the returned path to a run and inspects the Result. The Result holds the
// output as strings, so a later run, which reuses the same capture files, leaves an earlier Result
// intact. The tests that run statements must register a data source first; checking and splitting
// do without one.
class CheckTest : public ::testing::Test {
protected:
    Result Cli(const std::string& args) { return nrv::test::RunCliIn(dir_.Path(), args); }
    // The file name is fixed, so a new call replaces the script of the call before; run the
    // program on one script before writing the next.
    std::string Script(const std::string& text) { return dir_.WriteFile("s.sql", text).string(); }

    nrv::test::TempDir dir_;
};

TEST_F(CheckTest, CheckWarnsLineByLineAndSaysSoInItsExitStatus) {
    const std::string path = Script("SELECT 1;  \nSELECT 2;\nselect 3;\n");
    Result r = Cli("--check " + path);
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind with position 0 can match only at the very start, which makes this a "begins with"
    // test.
    EXPECT_EQ(r.out.rfind(path + ":1: warning: the \";\" is followed by blanks", 0), 0u) << r.out;
    // The leading line feed ties the match to the start of an output line.
    EXPECT_NE(r.out.find("\n" + path + ":3: warning: this statement begins with a SELECT"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);

    // The same script read by psql's rules has only the lower-case select.
    Result pg = Cli("--check --dialect postgresql " + path);
    EXPECT_EQ(pg.status, 1);
    EXPECT_EQ(pg.out.rfind(path + ":3: warning:", 0), 0u) << pg.out;
    EXPECT_EQ(std::count(pg.out.begin(), pg.out.end(), '\n'), 1);

    Result clean = Cli("--check " + Script("CREATE TABLE t (a INT);\nSELECT a FROM t;\n"));
    EXPECT_EQ(clean.status, 0);
    EXPECT_TRUE(clean.out.empty() && clean.err.empty()) << clean.out << clean.err;

    // A script that cannot be opened gives 2, so a job can tell it from the 1 that stands for
    // warnings.
    Result missing = Cli("--check " + (dir_.Path() / "none.sql").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

TEST_F(CheckTest, SplitCarriesTheWarningsOfEachStatement) {
    Result r = Cli("--split " + Script("SELECT 1; -- one\nSELECT 2;\nGO\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    // The first line feed ends the first JSON object; searching for GO from there makes the match
    // belong to the second.
    const std::size_t second = r.out.find('\n');
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(r.out.find("\"text\":\"SELECT 1; -- one\\r\\nSELECT 2\",\"warnings\":[{\"line\":1,"
                         "\"message\":\"the \\\";\\\" is followed by a comment"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"text\":\"GO\",\"warnings\":[{\"line\":3,", second), std::string::npos)
        << r.out;

    // By psql's rules the ";" ends the statement in spite of the comment, which then appears in
    // neither text.
    Result pg = Cli("--split --dialect postgresql " + Script("SELECT 1; -- one\nSELECT 2;\n"));
    EXPECT_EQ(pg.out, "{\"statement\":1,\"first_line\":1,\"last_line\":1,\"text\":\"SELECT 1\","
                      "\"warnings\":[]}\n{\"statement\":2,\"first_line\":2,\"last_line\":2,"
                      "\"text\":\"SELECT 2\",\"warnings\":[]}\n");
}

TEST_F(CheckTest, ARunGivenWarningsPrintsThemBeforeItsFirstStatement) {
    OdbcSandbox::Instance().SetSqliteDsn("check_db", dir_.Path() / "check.db");
    const std::string path = Script("select 1;\nSELECT 2;\n");
    Result r = Cli("--dsn check_db --warnings " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    // Unlike with --check, a warning here leaves the exit status at 0.
    EXPECT_EQ(r.err.rfind(path + ":1: warning: this statement begins with a SELECT", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("nrvsqldivevi-cli: 2 statement(s) run, 0 failed"), std::string::npos);
    // The log is the same as without.
    EXPECT_EQ(r.out, Cli("--dsn check_db " + path).out);
}

TEST_F(CheckTest, APostgreSqlScriptRunsAsPsqlCutsIt) {
    nrv::test::PgServer* pg = nrv::test::PgServer::Shared();
    // Shared() gives null when the server did not start; the fatal check keeps the next line from
    // using it.
    ASSERT_NE(pg, nullptr) << nrv::test::PgServer::StartError();
    pg->SetDsn("check_pg");
    // Four statements are expected: the semicolons between the $$ marks and the one in 'a;b' do
    // not cut, while the one between the two SELECTs on the last line does.
    const std::string path = Script("DROP FUNCTION IF EXISTS check_inc;\n"
                                    "CREATE FUNCTION check_inc(i int) RETURNS int AS $$\n"
                                    "BEGIN\n  RETURN i + 1;\nEND;\n$$ LANGUAGE plpgsql;\n"
                                    "SELECT check_inc(1) AS two; SELECT 'a;b' AS t;\n");
    Result r = Cli("--dsn check_pg --dialect postgresql " + path);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    // Comparing the whole text also shows that no warning was printed.
    EXPECT_EQ(r.err, "nrvsqldivevi-cli: 4 statement(s) run, 0 failed\n");
    // Echoed as written, its lines joined by line feeds alone.
    EXPECT_NE(r.out.find("CREATE FUNCTION check_inc(i int) RETURNS int AS $$\n| BEGIN\n|   "
                         "RETURN i + 1;\n| END;\n| $$ LANGUAGE plpgsql\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SELECT check_inc(1) AS two\ntwo\n2\nComplete : 1 row(s) returned"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("SELECT 'a;b' AS t\nt\na;b\n"), std::string::npos) << r.out;
}

TEST_F(CheckTest, ReadingOptionsAreRefusedWhereTheyMeanNothing) {
    // No a.sql is ever written: the arguments are refused with 64 before a missing file could give
    // 2.
    for (const char* args : {"--check --dsn d a.sql", "--dialect oracle a.sql",
                             "--split --warnings a.sql", "--dialect"}) {
        Result r = Cli(args);
        EXPECT_EQ(r.status, 64) << args;
        EXPECT_NE(r.err.find("; try --help"), std::string::npos) << args;
    }
}

} // namespace
