// Runs that meet over the user's ODBC file: several command lines at once,
// kills in the middle of a registration, and a run that waits for another.
// "SQL Server" is served by the SQLite ODBC driver and the setup library, so
// each run's DATABASE= is an SQLite file of its own, and a statement that
// reached another run's database shows in that file.
#include "OverlapSupport.h"
#include "datasource/TempDataSource.h"
#include "datasource/TempDataSourceRun.h"
#include "support/OdbcSandbox.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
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

// How many threads of the stopped process `pid` would take `signal`, sent
// to the process: those that do not block it.
int ThreadsTaking(pid_t pid, int signal) {
    int taking = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0) {
                const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
                taking += (blocked >> (signal - 1) & 1) == 0 ? 1 : 0;
            }
        }
    }
    return taking;
}

class OverlapTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::RegisterDrivers({OdbcSandbox::DriverPath("libsqlite3odbc.so")});
    }
    // A script of its own for each run: every row it inserts carries its tag.
    std::string ScriptFor(const std::string& tag) const {
        std::string script = "CREATE TABLE IF NOT EXISTS t (run TEXT);\n";
        for (int i = 0; i < kInserts; ++i) {
            script += "INSERT INTO t VALUES ('" + tag + "');\n";
        }
        return dir_.WriteFile(tag + ".sql", script).string();
    }
    // "tag|rows" for each tag found in the database, as sqlite3 lists them.
    static std::string RowsByRun(const std::filesystem::path& database) {
        const auto result = nrv::test::RunCommand("sqlite3 '" + database.string() +
                                                  "' 'SELECT run, count(*) FROM t GROUP BY run'");
        return result.out + result.err;
    }

    static constexpr int kInserts = 5;
    // User data sources enough that a registration is most of a run.
    static constexpr int kLargeUserFile = 3000;
    nrv::test::TempDir dir_{"nrvoverlap"};
};

TEST_F(OverlapTest, OverlappingRunsLoseNothingAndKeepToTheirOwnDatabases) {
    struct Case {
        int usersDataSources;
        int rounds;
    };
    // A large user file makes each registration slow and the overlap long;
    // a small one lets many rounds meet in a short time.
    constexpr int kServerRuns = 4;
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               dir_ / "copy.mdb");
    int waited = 0;
    for (const Case& c : {Case{kLargeUserFile, 2}, Case{40, 8}}) {
        SCOPED_TRACE(std::to_string(c.usersDataSources) + " data sources");
        const Sections users = WriteUsersDataSources(c.usersDataSources);
        const std::string prefix = "c" + std::to_string(c.usersDataSources) + "-";
        for (int round = 0; round < c.rounds; ++round) {
            std::vector<std::pair<std::string, Cli>> clis;
            for (int i = 0; i < kServerRuns; ++i) {
                const std::string tag = prefix + "run" + std::to_string(i);
                const std::string database = (dir_ / (tag + ".db")).string();
                clis.emplace_back(tag, StartCli({"--server", "db.example", "--database", database,
                                                 ScriptFor(tag)},
                                                dir_, tag));
            }
            const std::string access = dir_.WriteFile("access.sql", "SELECT * FROM Table1;\n");
            clis.emplace_back("access", StartCli({"--access", (dir_ / "copy.mdb").string(), access},
                                                 dir_, "access"));
            for (const auto& [tag, cli] : clis) {
                ASSERT_GT(cli.pid, 0);
                const int status = Wait(cli);
                const std::string err = nrv::test::ReadFile(cli.err);
                EXPECT_EQ(ExitText(status), "exit 0") << tag << ": " << err;
                waited += err.find("waiting for process ") != std::string::npos ? 1 : 0;
                if (tag == "access") {
                    EXPECT_NE(nrv::test::ReadFile(cli.out).find("\n3, Three\n"), std::string::npos)
                        << nrv::test::ReadFile(cli.out);
                }
            }
        }
        EXPECT_EQ(Damage(users), std::vector<std::string>{});
        for (int i = 0; i < kServerRuns; ++i) {
            const std::string tag = prefix + "run" + std::to_string(i);
            EXPECT_EQ(RowsByRun(dir_ / (tag + ".db")),
                      tag + "|" + std::to_string(kInserts * c.rounds) + "\n");
        }
    }
    // Runs started together did meet the lock.
    EXPECT_GT(waited, 0);
}

TEST_F(OverlapTest, KillsDuringARegistrationNeverCutTheUsersFileAndStillEndTheRun) {
    const Sections users = WriteUsersDataSources(kLargeUserFile);
    const std::string script = ScriptFor("killed");
    const std::vector<std::string> arguments = {"--server", "db.example", "--database",
                                                (dir_ / "killed.db").string(), script};
    // Nearly all of a run's time with a file this large is the registration.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ExitText(Wait(StartCli(arguments, dir_, "timed"))), "exit 0");
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The first run is the slowest (nothing cached yet): kills drawn over most
    // of its length land inside the later, faster runs, and trials go on until
    // enough of them have, so a busy or an idle machine gives the same proof.
    std::uniform_int_distribution<long> delay(0, runTime.count() * 7 / 10);
    struct Case {
        int signal;
        // The program takes it as an interrupt and stops the run with status
        // 2 (every signal that would end it does).
        bool interrupt;
    };
    constexpr int kWantedKills = 5;
    for (const Case& c : {Case{SIGINT, true}, Case{SIGTERM, true}, Case{SIGHUP, true},
                          Case{SIGQUIT, true}, Case{SIGUSR1, true}}) {
        const std::string name = std::string("SIG") + sigabbrev_np(c.signal);
        SCOPED_TRACE(name);
        int killed = 0;
        for (int trial = 0; trial < 20 && killed < kWantedKills; ++trial) {
            SCOPED_TRACE("trial " + std::to_string(trial));
            const Cli cli = StartCli(arguments, dir_, "kill");
            ASSERT_GT(cli.pid, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            // Stopped first, so that the signal surely reaches the program
            // before it ends, or not at all.
            kill(cli.pid, SIGSTOP);
            int status = 0;
            while (waitpid(cli.pid, &status, WUNTRACED) < 0 && errno == EINTR) {
            }
            if (WIFSTOPPED(status)) {
                // Only the thread that may hold signals back takes one sent
                // to the process.
                EXPECT_LE(ThreadsTaking(cli.pid, c.signal), 1);
                kill(cli.pid, c.signal);
                kill(cli.pid, SIGCONT);
                status = Wait(cli);
                const std::string err = nrv::test::ReadFile(cli.err);
                const bool stopped =
                    c.interrupt && WIFEXITED(status) && WEXITSTATUS(status) == 2 &&
                    err.find("run stopped: interrupted by " + name) != std::string::npos;
                EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.signal) || stopped)
                    << ExitText(status) << ": " << err;
                ++killed;
            } else {
                // It ended before the signal could be sent.
                EXPECT_EQ(ExitText(status), "exit 0") << nrv::test::ReadFile(cli.err);
            }
            ASSERT_EQ(Damage(users), std::vector<std::string>{});
        }
        EXPECT_GE(killed, kWantedKills);
    }
}

TEST_F(OverlapTest, ARunWaitsForTheRunThatHoldsTheNameAndSaysWhich) {
    // Written before the lock is taken: the sandbox replaces the file the
    // lock belongs to.
    OdbcSandbox::Instance().SetSqliteDsn("OwnSource", dir_ / "own.db");
    auto holder = std::make_optional<datasource::TempDataSourceRun>();
    ASSERT_EQ(holder->Resolve(core::DbTypeSqlServer, "db.example", (dir_ / "first.db").string(), 1),
              datasource::TempDataSourceName);
    const Cli waiting = StartCli({"--server", "db.example", "--database",
                                  (dir_ / "second.db").string(), ScriptFor("second")},
                                 dir_, "second");
    ASSERT_GT(waiting.pid, 0);

    // A run against an existing data source takes no part in the turns.
    const Cli own = StartCli({"--dsn", "OwnSource", ScriptFor("own")}, dir_, "own");
    ASSERT_GT(own.pid, 0);
    EXPECT_EQ(ExitText(Wait(own)), "exit 0") << nrv::test::ReadFile(own.err);

    const std::string expected =
        "nrvsqldivevi-cli: waiting for process " + std::to_string(getpid()) +
        ", whose run is using the temporary data source SQLDiveviTempDSN (ODBC file " +
        OdbcSandbox::Instance().OdbcIni().string() + ")\n";
    std::string err;
    for (int i = 0; i < 600 && err.find(expected) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = nrv::test::ReadFile(waiting.err);
    }
    EXPECT_EQ(err, expected);
    int status = 0;
    EXPECT_EQ(waitpid(waiting.pid, &status, WNOHANG), 0) << "it did not wait";

    holder.reset();
    EXPECT_EQ(ExitText(Wait(waiting)), "exit 0") << nrv::test::ReadFile(waiting.err);
    EXPECT_EQ(RowsByRun(dir_ / "second.db"), "second|" + std::to_string(kInserts) + "\n");
}

} // namespace
