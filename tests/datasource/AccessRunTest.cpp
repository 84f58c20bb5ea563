// Runs against an Access file through the temporary data source and mdbtools,
// on a copy of a fixture: mdbtools reads the file and refuses every change.
#include "datasource/TempDataSource.h"
#include "support/OdbcSandbox.h"
#include "support/RecordingLog.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using nrv::test::kSeparator;
using nrv::test::kTimeLine;
using nrv::test::kUnableToConnect;
using nrv::test::OdbcSandbox;
using Lines = std::vector<std::string>;

namespace {

// The tests run scripts against a fresh copy of the fixture and compare the logged lines, the
// reports and the data source entry that the run leaves in the sandbox's ODBC settings. The entry
// has one fixed name, so it must be read after the run under test. One test goes through the
// command line to cover relative paths and the report files.
const std::string kFixture = std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb";

class AccessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::RegisterDrivers();
        // Each test has a directory of its own, so the copy never meets an existing file, which
        // copy_file would refuse.
        std::filesystem::copy_file(kFixture, mdb_);
    }
    static std::optional<nrv::test::IniSection> TempDsn() {
        return nrv::test::ReadIniSection(OdbcSandbox::Instance().OdbcIni(),
                                         datasource::TempDataSourceName);
    }

    nrv::test::TempDir dir_{"nrvaccess"};
    // Must stay below dir_: members are initialised in the order of their declaration, and this
    // path is built from the directory.
    std::filesystem::path mdb_ = dir_ / "copy.mdb";
};

TEST_F(AccessRunTest, ListsTheTableLogsTheRefusedInsertAndGoesOn) {
    // These eight lines are expected twice, around the refused INSERT, which shows that the run
    // goes on and that the table is unchanged.
    const Lines select = {
        "SELECT * FROM Table1",         "ID, Data", "1, One",  "2, Two", "3, Three",
        "Complete : 3 row(s) returned", kTimeLine,  kSeparator};
    auto run = nrv::test::RunScriptText("SELECT * FROM Table1;\nINSERT INTO Table1 (ID, Data) "
                                        "VALUES (4, 'Four');\nSELECT * FROM Table1;\n",
                                        nrv::test::AccessTarget(mdb_.string()));
    EXPECT_TRUE(run.finished);
    Lines expected = select;
    // A refused statement still gets its closing lines, with 0 rows affected. The driver's message
    // is held by a placeholder.
    expected.insert(expected.end(),
                    {"INSERT INTO Table1 (ID, Data) VALUES (4, 'Four')", "Error : (driver)",
                     "Complete : 0 row(s) affected", kTimeLine, kSeparator});
    expected.insert(expected.end(), select.begin(), select.end());
    expected.push_back(kSeparator);
    // Stops the test when lines are missing, since the next statements index into them.
    ASSERT_EQ(run.lines.size(), expected.size()) << testing::PrintToString(run.lines);
    EXPECT_TRUE(run.lines[9].starts_with("Error : Couldn't parse SQL")) << run.lines[9];
    run.lines[9] = "Error : (driver)";
    EXPECT_EQ(run.lines, expected);
    // Compares the contents of the two files, so any write to the copy would show.
    EXPECT_EQ(nrv::test::ReadFile(mdb_), nrv::test::ReadFile(kFixture));

    // Left registered after the run, with the key mdbtools reads.
    EXPECT_EQ(TempDsn(),
              (nrv::test::IniSection{{"Driver", "Microsoft Access Driver (*.mdb)"},
                                     {"DESCRIPTION", datasource::TempDataSourceDescription},
                                     {"DBQ", mdb_.string()},
                                     {"FIL", "MS Access"},
                                     {"Database", mdb_.string()}}));
}

TEST_F(AccessRunTest, AnEmptyPathStopsAtTheControlConnection) {
    const auto run =
        nrv::test::RunScriptText("SELECT * FROM Table1;\n", nrv::test::AccessTarget(""));
    EXPECT_FALSE(run.finished);
    ASSERT_EQ(run.lines.size(), 2u) << testing::PrintToString(run.lines);
    EXPECT_TRUE(run.lines[0].starts_with("Error : ")) << run.lines[0];
    // Entry 2 is the third of the section, after Driver and DESCRIPTION.
    EXPECT_EQ(run.lines[1], kUnableToConnect);
    // The registration itself was made, with no file.
    EXPECT_EQ(TempDsn()->at(2), (std::pair<std::string, std::string>{"DBQ", ""}));
}

TEST_F(AccessRunTest, CommandLineRegistersTheFileByItsFullPath) {
    dir_.WriteFile("s.sql", "SELECT * FROM Table1;\n");
    // The file is given relative to the directory the program runs in, while the entry checked at
    // the end must hold its full path.
    const auto cli = nrv::test::RunCli(
        "--access copy.mdb --json run.jsonl --junit report.xml s.sql", dir_.Path().string());
    EXPECT_EQ(cli.status, 0) << cli.err;
    // The reports of an Access run, as for any other target.
    EXPECT_NE(nrv::test::ReadFile(dir_ / "run.jsonl")
                  .find(R"("outcome":"ok","rows":3,"rows_are":"returned")"),
              std::string::npos);
    EXPECT_NE(nrv::test::ReadFile(dir_ / "report.xml").find(R"(tests="1" failures="0")"),
              std::string::npos);
    EXPECT_EQ(cli.out.rfind("SELECT * FROM Table1\nID, Data\n1, One\n2, Two\n3, Three\n", 0), 0u)
        << cli.out;
    EXPECT_EQ(TempDsn()->at(2), (std::pair<std::string, std::string>{"DBQ", mdb_.string()}));
}

} // namespace
