// Where a report goes when its path is not a plain new file: a device or a
// FIFO is written into and stays what it is, a link is followed, a folder
// stops the program before anything runs, one file cannot take both reports,
// and a report that cannot be completed ends the run with status 2 and leaves
// no report of an earlier run behind.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

using nrv::test::OdbcSandbox;
using nrv::test::ReadFile;

namespace {

namespace fs = std::filesystem;

class ReportTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        OdbcSandbox::Instance().SetSqliteDsn("target_db", dir_ / "target.db");
        script_ = dir_.WriteFile("two.sql", "SELECT 1 AS one;\nSELEC 2;\n").string();
    }
    nrv::test::CliResult Run(const std::string& reports) {
        return nrv::test::RunCliIn(dir_.Path(), "--dsn target_db " + reports + " " + script_);
    }
    // What xmllint and junitparser make of a report: the number of tests, or
    // -1 when either refuses it.
    int TestsIn(const fs::path& report) {
        const std::string lint = "xmllint --noout " + report.string() + " 2>/dev/null";
        const std::string count = "/usr/bin/python3 -c 'import sys; from junitparser import "
                                  "JUnitXml; print(JUnitXml.fromfile(sys.argv[1]).tests)' " +
                                  report.string() + " > " + (dir_ / "count.txt").string();
        if (std::system(lint.c_str()) != 0 || std::system(count.c_str()) != 0) {
            return -1;
        }
        return std::stoi(ReadFile(dir_ / "count.txt"));
    }
    bool NoTemporaryFiles() const {
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            if (entry.path().filename().string().find(".tmp") != std::string::npos) {
                ADD_FAILURE() << entry.path();
                return false;
            }
        }
        return true;
    }

    nrv::test::TempDir dir_{"nrvtarget"};
    std::string script_;
};

TEST_F(ReportTargetTest, ADeviceIsWrittenIntoAndStaysADevice) {
    // Run as root, a rename over /dev/null made it a regular file for every
    // program of the machine.
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        SCOPED_TRACE(device);
        const auto r = Run(std::string("--junit ") + device + " --json " + device);
        EXPECT_EQ(r.status, 1) << r.err;
        struct stat st {};
        ASSERT_EQ(stat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(ReportTargetTest, AFifoGetsTheWholeReport) {
    const fs::path fifo = dir_ / "report.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });
    const auto r = Run("--junit " + fifo.string());
    reader.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(TestsIn(dir_.WriteFile("received.xml", received)), 2) << received;
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(ReportTargetTest, ALinkIsFollowedToItsFile) {
    const fs::path file = dir_ / "real.xml";
    const fs::path link = dir_ / "link.xml";
    const fs::path dangling = dir_ / "dangling.xml";
    dir_.WriteFile("real.xml", "an earlier report");
    fs::create_symlink(file, link);
    fs::create_symlink(dir_ / "new.xml", dangling);
    for (const fs::path& path : {link, dangling}) {
        SCOPED_TRACE(path.string());
        const auto r = Run("--junit " + path.string());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(TestsIn(fs::canonical(path)), 2);
    }
    EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(ReportTargetTest, ATargetThatCannotTakeAReportStopsTheProgramFirst) {
    fs::create_directory(dir_ / "folder");
    dir_.WriteFile("plain", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"--junit " + (dir_ / "folder").string(), "Is a directory"},
        {"--json " + (dir_ / "folder").string(), "Is a directory"},
        {"--junit " + (dir_ / "plain" / "r.xml").string(), "Not a directory"},
    };
    for (const auto& [reports, why] : cases) {
        SCOPED_TRACE(reports);
        const auto r = Run(reports);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "") << "a statement ran";
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(ReportTargetTest, OneFileForBothReportsIsAUsageError) {
    dir_.WriteFile("both.xml", "");
    fs::create_symlink(dir_ / "both.xml", dir_ / "other.xml");
    const std::string both = (dir_ / "both.xml").string();
    const std::string fresh = (dir_ / "fresh.out").string();
    const std::pair<std::string, std::string> cases[] = {
        {both, both},
        {both, (dir_ / "other.xml").string()},
        {fresh, (dir_.Path() / "." / "fresh.out").string()},
    };
    for (const auto& [json, junit] : cases) {
        SCOPED_TRACE(json + " and " + junit);
        const auto r = Run("--json " + json + " --junit " + junit);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(ReportTargetTest, AReportThatCannotBeCompletedEndsWithStatus2) {
    for (const char* option : {"--junit", "--json"}) {
        SCOPED_TRACE(option);
        const auto full = Run(std::string(option) + " /dev/full");
        EXPECT_EQ(full.status, 2) << full.err;
        EXPECT_NE(full.err.find("report"), std::string::npos) << full.err;
        struct stat st {};
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    // A file system that takes no more (here a limit on the size of the files
    // this run writes, with SIGXFSZ ignored so that writes fail with EFBIG):
    // the earlier run's report goes, rather than pass for this run's.
    const fs::path report = dir_ / "report.xml";
    std::string script;
    for (int i = 0; i < 200; ++i) {
        script += "SELECT " + std::to_string(i) + " AS n;\n";
    }
    const auto many = dir_.WriteFile("many.sql", script);
    dir_.WriteFile("report.xml", "<testsuites/>\n");
    const std::string cmd = "trap '' XFSZ; ulimit -f 8; exec " + std::string(NRV_CLI_PATH) +
                            " --dsn target_db --junit " + report.string() + " " + many.string() +
                            " > /dev/null 2> " + (dir_ / "err.txt").string();
    const int raw = std::system(("sh -c \"" + cmd + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << ReadFile(dir_ / "err.txt");
    EXPECT_FALSE(fs::exists(report));
    EXPECT_NE(ReadFile(dir_ / "err.txt")
                  .find("the report of an earlier run that was there is "
                        "removed"),
              std::string::npos)
        << ReadFile(dir_ / "err.txt");
    EXPECT_TRUE(NoTemporaryFiles());
}

} // namespace
