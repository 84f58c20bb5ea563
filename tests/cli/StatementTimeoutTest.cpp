// --statement-timeout: the query time-out of every statement, listings
// included, as PostgreSQL enforces it; and the values it takes.
#include "CliRun.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

using nrv::test::PgServer;

namespace {

using Result = nrv::test::CliResult;

class StatementTimeoutTest : public ::testing::Test {
protected:
    Result Cli(const std::string& args, const std::string& script) {
        return nrv::test::RunScriptIn(dir_, args, script);
    }

    nrv::test::TempDir dir_;
};

// Each statement sleeps three seconds against a limit of one, first as a listing and then as a DO
// block that returns no rows.
TEST_F(StatementTimeoutTest, EveryStatementIsBoundByTheTimeOutGiven) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    pg->SetDsn("timeout_pg");
    const std::string script = "SELECT 1 AS s FROM pg_sleep(3);\n"
                               "DO $$ BEGIN PERFORM pg_sleep(3); END $$;\n";
    // Covers a connection per statement and one session for the whole run; the time-out must hold
    // in both.
    for (const std::string session : {"", "--session "}) {
        SCOPED_TRACE(session);
        const Result r = Cli(session + "--statement-timeout 1 --dsn timeout_pg", script);
        EXPECT_EQ(r.status, 1) << r.out;
        // A timed-out statement counts as failed but does not end the run: the second one is still
        // tried, and the status is 1, not the 2 of a lost connection.
        EXPECT_EQ(r.err, "nrvsqldivevi-cli: 2 statement(s) run, 2 failed: statement 1 (line 1), "
                         "statement 2 (line 2)\n");
        const std::string cancelled = "Error : ERROR: canceling statement due to statement "
                                      "timeout;\n| Error while executing the query\n";
        // The outcome line still follows the error, with "returned" for the listing and "affected"
        // for the block.
        EXPECT_NE(r.out.find("pg_sleep(3)\n" + cancelled + "Complete : 0 row(s) returned"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("END $$\n" + cancelled + "Complete : 0 row(s) affected"),
                  std::string::npos)
            << r.out;
    }
    // 0 is no time-out at all, for a listing and for a statement that reads
    // no rows alike.
    const Result none = Cli("--statement-timeout 0 --dsn timeout_pg",
                            "SELECT 1 AS s FROM pg_sleep(1.5);\n"
                            "DO $$ BEGIN PERFORM pg_sleep(1.5); END $$;\n");
    // Each sleep of 1.5 seconds would have broken the limit of 1 used above.
    EXPECT_EQ(none.status, 0) << none.out;
}

TEST_F(StatementTimeoutTest, TakesWholeSecondsOnly) {
    // Besides signs, letters, fractions and empty text, 2147483648 is one past the largest 32-bit
    // signed integer, and the last value overflows 64 bits as well.
    for (const char* value : {"-1", "x", "1.5", "", "2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(value);
        // The single quotes keep the empty value as an argument of its own; without them the
        // option would have none.
        const Result r = Cli(std::string("--dsn d --statement-timeout '") + value + "'", "");
        EXPECT_EQ(r.status, 64);
        EXPECT_NE(r.err.find("--statement-timeout takes whole seconds (0 for none)"),
                  std::string::npos)
            << r.err;
    }
    // The value 5 is valid by itself, so the status 64 comes from combining the option with
    // --split.
    const Result split = Cli("--split --statement-timeout 5", "SELECT 1;\n");
    EXPECT_EQ(split.status, 64);
}

} // namespace
