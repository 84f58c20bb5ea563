// Runs through nrvsqldivevi-engine as the dialog makes them: the same log as
// a run in this process, one repaint per statement, Access and SQL Server runs
// one after the other through one client, a run that waits for another's
// temporary data source, and every way an engine can fail to start or end
// without a result.
#include "datasource/TempDataSource.h"
#include "datasource/TempDataSourceRun.h"
#include "engine/ChildScriptRunner.h"
#include "script/ScriptRunner.h"
#include "support/OdbcSandbox.h"
#include "support/RecordingLog.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nrv::test::kSeparator;
using nrv::test::kTimeLine;
using nrv::test::OdbcSandbox;
using nrv::test::RecordingLog;
using Lines = std::vector<std::string>;

namespace {

const std::string kEngine = NRV_ENGINE_PATH;
const std::string kFakeEngine = NRV_FAKE_ENGINE_PATH;

Lines WithoutTimes(const Lines& lines) {
    Lines out;
    for (const auto& line : lines) {
        out.push_back(line.starts_with("Time taken to run: ") ? kTimeLine : line);
    }
    return out;
}

// The engine of a run is gone and reaped: no zombie is left behind.
void ExpectReaped(pid_t pid) {
    ASSERT_GT(pid, 0);
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

class ChildRunTest : public ::testing::Test {
protected:
    // A run through `enginePath`, with the log's line count at each repaint
    // and the engine's pid as the first repaint saw it.
    struct Outcome {
        bool finished = false;
        Lines lines;
        std::vector<std::size_t> linesAtRepaint;
        pid_t pid = -1;
    };
    Outcome RunThrough(const std::string& enginePath, const std::string& path,
                       core::DbType kind = core::DbTypeDsn, const std::string& target = "x") {
        Outcome outcome;
        RecordingLog log;
        engine::ChildScriptRunner runner(enginePath, log, [&] {
            outcome.linesAtRepaint.push_back(log.lines.size());
            if (outcome.pid < 0) {
                outcome.pid = static_cast<pid_t>(runner.ChildId());
            }
        });
        outcome.finished =
            runner.RunScript({kind, target, "", core::DbTypeSqlServer, "bob", "pw", 1, path});
        EXPECT_EQ(runner.ChildId(), -1);
        outcome.lines = log.lines;
        return outcome;
    }

    nrv::test::TempDir dir_{"nrvengine"};
};

TEST_F(ChildRunTest, LogsAndRepaintsAsARunInThisProcess) {
    OdbcSandbox::Instance().SetSqliteDsn("NrvEngineSame", dir_ / "same.sqlite");
    const std::string script =
        dir_.WriteFile("s.sql", "SELECT 'a' || char(10) || 'b' AS v, 'c' || char(13) AS w;\n"
                                "SELEC 1;\n"
                                "CREATE TABLE t (id INT);\n"
                                "SELECT id FROM t;\n")
            .string();

    RecordingLog here;
    std::vector<std::size_t> hereRepaints;
    script::ScriptRunner inProcess(here, [&] { hereRepaints.push_back(here.lines.size()); });
    ASSERT_TRUE(inProcess.RunScript(script, core::DbTypeDsn, "NrvEngineSame", "",
                                    core::DbTypeSqlServer, "", ""));
    // A second database, so that the CREATE TABLE succeeds again.
    OdbcSandbox::Instance().SetSqliteDsn("NrvEngineChild", dir_ / "child.sqlite");
    const Outcome child = RunThrough(kEngine, script, core::DbTypeDsn, "NrvEngineChild");

    EXPECT_TRUE(child.finished);
    EXPECT_EQ(WithoutTimes(child.lines), WithoutTimes(here.lines));
    EXPECT_EQ(child.lines[2], "a\nb, c\r");
    EXPECT_EQ(child.linesAtRepaint, hereRepaints);
    EXPECT_EQ(child.linesAtRepaint.size(), 4u);
    ExpectReaped(child.pid);
}

TEST_F(ChildRunTest, AStoppedRunIsFalse) {
    const Outcome missing =
        RunThrough(kEngine, (dir_ / "no-such.sql").string(), core::DbTypeDsn, "");
    EXPECT_FALSE(missing.finished);
    EXPECT_EQ(missing.lines, Lines{nrv::test::kUnableToConnect});
    const Outcome stops = RunThrough(kFakeEngine, "stops");
    EXPECT_FALSE(stops.finished);
    EXPECT_EQ(stops.lines, Lines{"stopped"});
}

TEST_F(ChildRunTest, AccessAndSqlServerRunsEachSeeTheirOwnDriver) {
    // "SQL Server" is served by the SQLite driver; the Access name by mdbtools.
    nrv::test::RegisterDrivers({OdbcSandbox::DriverPath("libsqlite3odbc.so")});
    const auto mdb = dir_ / "copy.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    const std::string accessScript = dir_.WriteFile("a.sql", "SELECT * FROM Table1;\n").string();
    // The listing after the first statement is far more than the socket
    // holds, so the engine is still running, blocked on it, while the first
    // repaint looks at the process.
    const std::string serverScript =
        dir_.WriteFile("m.sql", "CREATE TABLE t (id INTEGER);\n"
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                "WHERE x < 20000) SELECT x, printf('%0100d', x) FROM c;\n")
            .string();
    const Lines accessLines = {
        "SELECT * FROM Table1",         "ID, Data", "1, One",   "2, Two",  "3, Three",
        "Complete : 3 row(s) returned", kTimeLine,  kSeparator, kSeparator};
    const std::string password = "s3cret-only-in-the-request";

    RecordingLog log;
    std::vector<std::string> childMemory;
    engine::ChildScriptRunner* current = nullptr;
    engine::ChildScriptRunner runner(kEngine, log, [&] {
        if (current != nullptr && childMemory.empty()) {
            // What anyone on the machine may read of the running engine.
            const std::string proc = "/proc/" + std::to_string(current->ChildId()) + "/";
            childMemory = {nrv::test::ReadFile(proc + "cmdline"),
                           nrv::test::ReadFile(proc + "environ")};
        }
    });
    auto run = [&](const std::string& script, core::DbType kind, const std::string& target,
                   const std::string& database, std::int32_t authType) {
        log.lines.clear();
        const bool finished = runner.RunScript(
            {kind, target, database, core::DbTypeSqlServer, "bob", password, authType, script});
        EXPECT_TRUE(finished) << testing::PrintToString(log.lines);
        return WithoutTimes(log.lines);
    };
    EXPECT_EQ(run(accessScript, core::DbTypeAccess, mdb.string(), "", 1), accessLines);

    current = &runner;
    const Lines server =
        run(serverScript, core::DbTypeSqlServer, "db.example", (dir_ / "target.db").string(), 0);
    ASSERT_EQ(server.size(), 4u + 20'000u + 6u);
    EXPECT_EQ(Lines(server.begin(), server.begin() + 4),
              (Lines{"CREATE TABLE t (id INTEGER)", "Complete : 0 row(s) affected", kTimeLine,
                     kSeparator}));
    EXPECT_EQ(server[6], "1, " + std::string(99, '0') + "1");
    EXPECT_EQ(server[server.size() - 4], "Complete : 20000 row(s) returned");
    current = nullptr;

    EXPECT_EQ(run(accessScript, core::DbTypeAccess, mdb.string(), "", 1), accessLines);

    ASSERT_EQ(childMemory.size(), 2u);
    EXPECT_EQ(childMemory[0], kEngine + '\0');
    EXPECT_NE(childMemory[1].find("ODBCINI="), std::string::npos);
    for (const auto& seen : childMemory) {
        EXPECT_EQ(seen.find(password), std::string::npos);
    }
}

// Whether some process waits for a lock on `file` (a "->" line of
// /proc/locks names the waiter, then the file's device and inode).
bool SomeoneWaitsToLock(const std::filesystem::path& file) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
        return false;
    }
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(ChildRunTest, AnAccessRunWaitsForTheRunThatHoldsTheTemporaryDataSource) {
    nrv::test::RegisterDrivers({OdbcSandbox::DriverPath("libsqlite3odbc.so")});
    auto holder = std::make_optional<datasource::TempDataSourceRun>();
    ASSERT_EQ(holder->Resolve(core::DbTypeSqlServer, "db.example", (dir_ / "held.db").string(), 1),
              datasource::TempDataSourceName);
    // The lock is the ODBC file's own.
    const std::filesystem::path lockFile = OdbcSandbox::Instance().OdbcIni();

    const auto mdb = dir_ / "copy.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    const std::string script = dir_.WriteFile("a.sql", "SELECT * FROM Table1;\n").string();
    RecordingLog log;
    engine::ChildScriptRunner runner(kEngine, log);
    auto run = std::async(std::launch::async, [&] {
        return runner.RunScript(
            {core::DbTypeAccess, mdb.string(), "", core::DbTypeSqlServer, "", "", 1, script});
    });

    bool waits = false;
    for (int i = 0; i < 600 && !waits; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waits = SomeoneWaitsToLock(lockFile);
    }
    EXPECT_TRUE(waits) << "the engine never waited for the lock";
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    holder.reset();
    EXPECT_TRUE(run.get()) << testing::PrintToString(log.lines);
    EXPECT_EQ(WithoutTimes(log.lines),
              (Lines{"SELECT * FROM Table1", "ID, Data", "1, One", "2, Two", "3, Three",
                     "Complete : 3 row(s) returned", kTimeLine, kSeparator, kSeparator}));
}

TEST_F(ChildRunTest, LinesTravelByteForByte) {
    const Outcome outcome = RunThrough(kFakeEngine, "lines");
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.lines,
              (Lines{"a\nb", "c\rd", std::string("e\0f", 3), "", std::string(300'000, 'x')}));
    EXPECT_EQ(outcome.linesAtRepaint, std::vector<std::size_t>{5});
    ExpectReaped(outcome.pid);
}

TEST_F(ChildRunTest, AStatementOfMoreThan256MiBReachesTheDialogWhole) {
    // Records once stopped at 256 MiB, so the dialog took the echo of such a
    // statement for a garbled stream. The NUL byte at its end keeps the
    // driver out of it: the layer refuses it unsent, after the echo.
    OdbcSandbox::Instance().SetSqliteDsn("NrvEngineBig", dir_ / "big.sqlite");
    const std::size_t size = (256u << 20) + 1'000'000;
    std::string statement = "INSERT INTO t VALUES ('";
    statement += std::string(size - statement.size() - 3, 'x');
    statement += std::string("\0')", 3);
    const std::string script = dir_.WriteFile("big.sql", statement + ";\n").string();
    const Outcome outcome = RunThrough(kEngine, script, core::DbTypeDsn, "NrvEngineBig");
    EXPECT_TRUE(outcome.finished);
    ASSERT_EQ(outcome.lines.size(), 6u);
    EXPECT_EQ(outcome.lines[0].size(), size);
    EXPECT_TRUE(outcome.lines[0] == statement) << "the echo arrives byte for byte";
    EXPECT_EQ(outcome.lines[1], "Error : The statement holds a NUL byte at offset " +
                                    std::to_string(size - 3) + " and was not sent to the driver");
    EXPECT_EQ(outcome.lines[2], "Complete : 0 row(s) affected");
}

TEST_F(ChildRunTest, AnEngineThatEndsWithoutAResultLeavesItsLinesAndSaysHow) {
    const struct {
        std::string mode;
        std::string ending;
    } cases[] = {
        {"dies-mid-record", "it was killed by signal SIGKILL"},
        {"exits", "it exited with status 3"},
        {"garbled", "it sent a record that could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome outcome = RunThrough(kFakeEngine, c.mode);
        EXPECT_FALSE(outcome.finished);
        EXPECT_EQ(outcome.lines,
                  (Lines{"before", "The engine " + kFakeEngine +
                                       " ended before the run was over: " + c.ending}));
        ExpectReaped(outcome.pid);
    }
}

TEST_F(ChildRunTest, AnErrorTheEngineDidNotHandleIsThrownWithItsText) {
    RecordingLog log;
    engine::ChildScriptRunner runner(kFakeEngine, log);
    try {
        runner.RunScript({core::DbTypeDsn, "x", "", core::DbTypeSqlServer, "", "", 1, "throws"});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the run broke\non two lines");
    }
    EXPECT_EQ(log.lines, Lines{"before"});
    EXPECT_EQ(runner.ChildId(), -1);
}

TEST_F(ChildRunTest, AnEngineThatCannotStartIsOneLine) {
    const std::string missing = (dir_ / "no-such-engine").string();
    const std::string notExecutable = dir_.WriteFile("plain-file", "").string();
    for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
             {missing, "No such file or directory"}, {notExecutable, "Permission denied"}}) {
        const Outcome outcome = RunThrough(path, "s.sql");
        EXPECT_FALSE(outcome.finished);
        EXPECT_EQ(outcome.lines, Lines{"Unable to start " + path + ": " + reason});
    }
}

TEST_F(ChildRunTest, AnEngineThatReadsNothingCannotEndTheCaller) {
    // More than the socket holds, so the write meets the engine's end: EPIPE
    // or ECONNRESET, never SIGPIPE.
    const Outcome outcome =
        RunThrough("/bin/true", "s.sql", core::DbTypeDsn, std::string(8 << 20, 'x'));
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.lines,
              Lines{"The engine /bin/true ended before the run was over: it exited with status 0"});
}

} // namespace
