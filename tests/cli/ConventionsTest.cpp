// The habits of command-line users: "-" for standard input, --name=value,
// and a data source name that does not exist explained.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

using nrv::test::OdbcSandbox;
using nrv::test::ReadFile;

namespace {

// Checks that a script given on standard input is run and split like one in a file. The data
// source is registered before the run, and RunCliIn opens the script afresh as standard input each
// time, so the second run reads it from the start. The --name=value form is exercised by the same
// command line.
TEST(Conventions, ADashReadsTheScriptFromStandardInput) {
    nrv::test::TempDir dir;
    OdbcSandbox::Instance().SetSqliteDsn("dash_db", dir.Path() / "dash.db");
    const auto script = dir.WriteFile("s.sql", "CREATE TABLE t (id INT);\nINSERT INTO t\n"
                                               "VALUES (7);\nSELECT id FROM t;\n");
    const nrv::test::CliResult run = nrv::test::RunCliIn(dir.Path(), "--dsn=dash_db -", script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("SELECT id FROM t\nid\n7\nComplete : 1 row(s) returned"),
              std::string::npos)
        << run.out;

    const nrv::test::CliResult split = nrv::test::RunCliIn(dir.Path(), "--split -", script);
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_NE(split.out.find("{\"statement\":2,\"first_line\":2,\"last_line\":3,"),
              std::string::npos)
        << split.out;
}

TEST(Conventions, AnUnknownDataSourceNameIsExplained) {
    nrv::test::TempDir dir;
    const auto script = dir.WriteFile("s.sql", "SELECT 1;\n");
    // The name is never registered, so the driver manager can find it in neither file.
    const nrv::test::CliResult r =
        nrv::test::RunCliIn(dir.Path(), "--dsn no_such_source " + script.string());
    EXPECT_EQ(r.status, 2);
    const OdbcSandbox& box = OdbcSandbox::Instance();
    // An exact comparison: the explanation names both files searched and comes before the counts,
    // which are 0 because no statement was reached.
    EXPECT_EQ(r.err, "nrvsqldivevi-cli: unixODBC knows no data source named \"no_such_source\": "
                     "it looked in the user file " +
                         box.OdbcIni().string() + " and the system file " +
                         (box.Dir() / "odbc.ini").string() +
                         "; \"odbcinst -q -s\" lists the names it knows\n"
                         "nrvsqldivevi-cli: 0 statement(s) run, 0 failed\n");

    // A name it knows whose connection fails gets no such line.
    OdbcSandbox::Instance().SetSqliteDsn("unopenable_db", dir.Path() / "none" / "x.db");
    const nrv::test::CliResult known =
        nrv::test::RunCliIn(dir.Path(), "--dsn unopenable_db " + script.string());
    EXPECT_EQ(known.status, 2);
    EXPECT_EQ(known.err, "nrvsqldivevi-cli: 0 statement(s) run, 0 failed\n");
}

} // namespace
