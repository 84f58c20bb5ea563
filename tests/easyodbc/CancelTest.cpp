// Stopping a connection's work from outside: a cancel from another thread
// while a statement runs on PostgreSQL, a cancel that comes before the
// statement, and the login time-out against a server that never answers,
// for each real driver that talks to a server.
#include "easyodbc/Connection.h"
#include "easyodbc/LoginTimeout.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/SilentServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using easyodbc::Connection;
using easyodbc::EasyODBCException;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class PgCancelTest : public ::testing::Test {
protected:
    void SetUp() override {
        pg_ = PgServer::Shared();
        ASSERT_NE(pg_, nullptr) << PgServer::StartError();
        ASSERT_TRUE(pg_->Psql("DROP TABLE IF EXISTS cancelled; CREATE TABLE cancelled (id INT)"));
        pg_->SetDsn("cancel_pg");
    }

    // What the server is still running for any client but psql itself.
    std::string StillRunning() const {
        return pg_->Query("SELECT query FROM pg_stat_activity WHERE state = 'active' AND "
                          "pid <> pg_backend_pid() AND query LIKE '%pg_sleep%'");
    }

    PgServer* pg_ = nullptr;
};

TEST_F(PgCancelTest, ACancelFromAnotherThreadStopsTheStatementOnTheServer) {
    Connection connection;
    connection.Open("cancel_pg", "", "");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        connection.Cancel();
    });
    const auto start = Clock::now();
    try {
        connection.Execute("INSERT INTO cancelled SELECT 1 FROM pg_sleep(30)");
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const EasyODBCException& e) {
        EXPECT_NE(e.GetErrorText().find("canceling statement due to user request"),
                  std::string::npos)
            << e.GetErrorText();
    }
    canceller.join();
    EXPECT_LT(SecondsSince(start), 20.0);
    EXPECT_TRUE(connection.Cancelled());
    connection.Close();
    EXPECT_EQ(pg_->Query("SELECT count(*) FROM cancelled"), "0\n");
    EXPECT_EQ(StillRunning(), "");
}

TEST_F(PgCancelTest, AStatementCancelledBeforeItIsSentIsNeverSent) {
    Connection connection;
    connection.Cancel(); // before Open: no handle yet, the cancel is kept
    connection.Open("cancel_pg", "", "");
    for (const char* sql : {"INSERT INTO cancelled VALUES (1)", "SELECT id FROM cancelled"}) {
        try {
            if (std::string(sql).starts_with("SELECT")) {
                connection.ExecuteQuery(sql);
            } else {
                connection.Execute(sql);
            }
            ADD_FAILURE() << sql << " was sent";
        } catch (const EasyODBCException& e) {
            EXPECT_EQ(e.GetErrorText(),
                      "The statement was cancelled before it was sent to the driver");
        }
    }
    EXPECT_EQ(pg_->Query("SELECT count(*) FROM cancelled"), "0\n");
}

// Every driver here that talks to a server honours the login time-out.
// SQLite and the Access driver of mdbtools open files and have no login to
// bound: they accept a connection with the attribute set like any other (the
// rest of the suites show it).
struct LoginCase {
    std::string name;
    nrv::test::IniKeys keys; // the data source, less its server and port
    std::string portKey;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginTimeoutTest : public ::testing::TestWithParam<LoginCase> {
protected:
    void TearDown() override { easyodbc::SetLoginTimeout(easyodbc::kDefaultLoginTimeout); }
};

TEST_P(LoginTimeoutTest, AServerThatNeverAnswersFailsTheOpenAfterTheTimeOut) {
    nrv::test::SilentServer server;
    nrv::test::IniKeys keys = GetParam().keys;
    keys.emplace_back(GetParam().portKey, std::to_string(server.Port()));
    const std::string dsn = "silent_" + GetParam().name;
    OdbcSandbox::Instance().SetDsn(dsn, keys);

    EXPECT_EQ(easyodbc::LoginTimeout(), 30u);
    easyodbc::SetLoginTimeout(2);
    Connection connection;
    const auto start = Clock::now();
    EXPECT_THROW(connection.Open(dsn, "sa", "pw"), EasyODBCException);
    // Well under the default, and nowhere near for ever.
    EXPECT_LT(SecondsSince(start), 20.0);
    EXPECT_FALSE(connection.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(ServerDrivers, LoginTimeoutTest,
                         ::testing::Values(LoginCase{"postgresql",
                                                     {{"Driver", "PostgreSQL ANSI"},
                                                      {"Servername", "127.0.0.1"},
                                                      {"Database", "postgres"},
                                                      {"Username", "postgres"}},
                                                     "Port"},
                                           // Without TDS_Version FreeTDS negotiates and then waits
                                           // past any time-out; the setup library always pins it.
                                           LoginCase{"freetds",
                                                     {{"Driver", "FreeTDS"},
                                                      {"Server", "127.0.0.1"},
                                                      {"Database", "master"},
                                                      {"TDS_Version", "7.4"}},
                                                     "Port"}),
                         [](const auto& param) { return param.param.name; });

} // namespace
