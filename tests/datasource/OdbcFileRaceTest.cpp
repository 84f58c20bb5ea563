// Whole programs against the user's ODBC file: killed with SIGKILL at any
// moment of a registration, run against an existing data source while other
// runs register, and given the file under another hard link. "SQL Server" is
// served by the SQLite ODBC driver and the setup library.
#include "OverlapSupport.h"
#include "datasource/TempDataSource.h"
#include "platform/RunLock.h"
#include "support/OdbcSandbox.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nrv::test::Cli;
using nrv::test::Damage;
using nrv::test::ExitText;
using nrv::test::OdbcSandbox;
using nrv::test::Sections;
using nrv::test::StartCli;
using nrv::test::Wait;
using nrv::test::WriteUsersDataSources;

namespace {

using Clock = std::chrono::steady_clock;

// User data sources enough that a registration is most of a run.
constexpr int kLargeUserFile = 3000;

// Each test gets a fixture object of its own, and so a fresh folder for its scripts, databases and
// run output. The ODBC file belongs to the sandbox instead, so the tests share it and put in it
// what they need.
class OdbcFileRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::RegisterDrivers({OdbcSandbox::DriverPath("libsqlite3odbc.so")});
        std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                                   dir_ / "copy.mdb");
        // IF NOT EXISTS lets the same script run again and again on one server.db, including after
        // a killed run that had already made the table.
        script_ = dir_.WriteFile("s.sql", "CREATE TABLE IF NOT EXISTS t (a INTEGER);\n").string();
    }
    std::vector<std::string> ServerRun() const {
        return {"--server", "db.example", "--database", (dir_ / "server.db").string(), script_};
    }
    std::vector<std::string> AccessRun() const {
        return {"--access", (dir_ / "copy.mdb").string(),
                dir_.WriteFile("a.sql", "SELECT * FROM Table1;\n").string()};
    }
    // Copies of the ODBC file that the runs left beside it.
    static std::vector<std::string> LeftOver() {
        std::vector<std::string> found;
        for (const auto& entry :
             std::filesystem::directory_iterator(OdbcSandbox::Instance().Dir())) {
            const std::string name = entry.path().filename().string();
            // Names ending in "-lock" are passed over, so a lock file that stays in the folder
            // does not count as a forgotten copy.
            if (name.find(".nrvsqldivevi-") != std::string::npos && !name.ends_with("-lock")) {
                found.push_back(name);
            }
        }
        return found;
    }

    nrv::test::TempDir dir_{"nrvodbcrace"};
    std::string script_;
};

TEST_F(OdbcFileRaceTest, SigkillsAtAnyMomentOfARegistrationNeverDamageTheUsersFile) {
    const Sections users = WriteUsersDataSources(kLargeUserFile);
    const auto start = Clock::now();
    ASSERT_EQ(ExitText(Wait(StartCli(ServerRun(), dir_, "timed"))), "exit 0");
    // This measured length in microseconds bounds the random delays below, so a kill can fall
    // anywhere from the start of a run to about its end.
    const auto runTime =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, runTime);
    // Another program reading the file all the while finds every one of the
    // user's data sources each time.
    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        const auto file = OdbcSandbox::Instance().OdbcIni();
        // Only the opening of each section header is counted, which no key or value written by
        // WriteUsersDataSources contains. A complete file therefore gives exactly 3000, and a read
        // that meets a missing or half-written file gives another number and adds one to partial.
        while (!done) {
            const std::string text = nrv::test::ReadFile(file);
            int found = 0;
            for (auto at = text.find("[UserSource"); at != std::string::npos;
                 at = text.find("[UserSource", at + 1)) {
                ++found;
            }
            partial += found == kLargeUserFile ? 0 : 1;
        }
    });
    int killed = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    // Trials go on until five seconds have passed and five kills have landed. With three kills
    // after five seconds the loop continues; with five kills after two seconds it also continues.
    // The limit of 200 trials ends it on a machine where the kills keep coming too late.
    for (int trial = 0; Clock::now() < end || killed < 5; ++trial) {
        if (trial == 200) {
            ADD_FAILURE() << "the kills never landed";
            break;
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Trials 2, 5, 8 and so on register an Access source, the others a server source, so both
        // kinds of registration get interrupted.
        const Cli cli = StartCli(trial % 3 == 2 ? AccessRun() : ServerRun(), dir_, "kill");
        ASSERT_GT(cli.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        // The child has not been waited for yet, so its pid cannot have passed to another process.
        // If it has already ended, the signal changes nothing and Wait gives its normal exit
        // status.
        kill(cli.pid, SIGKILL);
        const int status = Wait(cli);
        // A run that finished before the signal is not counted, because it proves nothing about an
        // interrupted registration.
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
        EXPECT_EQ(Damage(users), std::vector<std::string>{});
    }
    done = true;
    reader.join();
    EXPECT_EQ(partial, 0) << "a reader saw part of the file";
    // The copy a killed run left is taken away by the next run.
    ASSERT_EQ(ExitText(Wait(StartCli(ServerRun(), dir_, "last"))), "exit 0");
    // The run just before must have succeeded for this to mean anything: it is the one that clears
    // away what the killed runs left.
    EXPECT_EQ(LeftOver(), std::vector<std::string>{});
}

TEST_F(OdbcFileRaceTest, ARunOnItsOwnDataSourceBesideRegistrationsReachesItsDatabase) {
    WriteUsersDataSources(kLargeUserFile);
    // This must follow WriteUsersDataSources, which truncates the file and would wipe out
    // OwnSource.
    OdbcSandbox::Instance().SetSqliteDsn("OwnSource", dir_ / "own.db");
    std::atomic<bool> done{false};
    std::thread registrations([&] {
        // One registration at a time, access and server in turn. Each is waited for before the
        // next starts, so they can share the tag "beside" and its output files.
        for (int i = 0; !done; ++i) {
            Wait(StartCli(i % 2 == 0 ? AccessRun() : ServerRun(), dir_, "beside"));
        }
    });
    const auto end = Clock::now() + std::chrono::seconds(5);
    int runs = 0;
    for (; Clock::now() < end; ++runs) {
        SCOPED_TRACE("run " + std::to_string(runs));
        // A new name for each run, such as made7 for run 7. The script has no IF NOT EXISTS, so a
        // repeated name would fail, and a table from an earlier run could pass for this one.
        const std::string table = "made" + std::to_string(runs);
        const std::string script =
            dir_.WriteFile("own.sql", "CREATE TABLE " + table + " (a INTEGER);\n").string();
        const Cli cli = StartCli({"--dsn", "OwnSource", script}, dir_, "own");
        EXPECT_EQ(ExitText(Wait(cli)), "exit 0") << nrv::test::ReadFile(cli.err);
        // The sqlite3 program opens own.db by its path, without ODBC. A run that was led to
        // another database would exit with 0 all the same, but the count here would be 0.
        const auto found = nrv::test::RunCommand(
            "sqlite3 '" + (dir_ / "own.db").string() +
            "' \"SELECT count(*) FROM sqlite_master WHERE name = '" + table + "'\"");
        EXPECT_EQ(found.out, "1\n") << "the table was made in another database";
    }
    done = true;
    registrations.join();
    EXPECT_GT(runs, 0);
}

TEST_F(OdbcFileRaceTest, AnotherHardLinkOfTheFileMeetsTheSameLockAndIsRefused) {
    const std::filesystem::path file = OdbcSandbox::Instance().OdbcIni();
    const std::string before = nrv::test::ReadFile(file);
    const auto other = OdbcSandbox::Instance().Dir() / "other-name.ini";
    std::filesystem::create_hard_link(file, other);
    std::string error;
    // This process takes the lock under the first name, which is why the message expected below
    // carries getpid().
    auto held = platform::RunLock::Acquire(file.string(), {}, error);
    ASSERT_NE(held, nullptr) << error;

    // The run's own ODBCINI: the second name.
    const std::string own = std::getenv("ODBCINI");
    // The child gets a copy of the environment when it is spawned, so the variable can be put back
    // at once without affecting it. The old value was copied into a string because setenv may
    // invalidate what getenv returned.
    setenv("ODBCINI", other.c_str(), 1);
    const Cli cli = StartCli(ServerRun(), dir_, "linked");
    setenv("ODBCINI", own.c_str(), 1);
    ASSERT_GT(cli.pid, 0);
    const std::string waiting = "nrvsqldivevi-cli: waiting for process " +
                                std::to_string(getpid()) +
                                ", whose run is using the temporary data source SQLDiveviTempDSN";
    std::string err;
    // Polls for up to 12 seconds (600 times 20 ms) and stops as soon as the message shows.
    for (int i = 0; i < 600 && err.find(waiting) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        err = nrv::test::ReadFile(cli.err);
    }
    EXPECT_NE(err.find(waiting), std::string::npos) << err;
    int status = 0;
    // With WNOHANG, 0 means that the child is still running. Had it ended, the call would give its
    // pid and reap it.
    EXPECT_EQ(waitpid(cli.pid, &status, WNOHANG), 0) << "it did not wait";

    // Once the lock is free the run goes on, and only then refuses the file for its two names,
    // with status 2.
    held.reset();
    EXPECT_EQ(ExitText(Wait(cli)), "exit 2");
    EXPECT_NE(nrv::test::ReadFile(cli.err).find("has 2 names (hard links)"), std::string::npos)
        << nrv::test::ReadFile(cli.err);
    EXPECT_EQ(nrv::test::ReadFile(file), before);
    // The second name has to go, or later tests would find a file with two hard links and be
    // refused.
    std::filesystem::remove(other);
}

} // namespace
