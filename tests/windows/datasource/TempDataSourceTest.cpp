// The temporary data source on Windows: the program's own calls to the
// system's SQLConfigDataSource, answered by the setup routine registered for
// the driver name, as on Windows. Here that routine is WineSetup.cpp's, which
// also hands the data source to the host's mdbtools or FreeTDS: an --access
// run lists the rows of the fixture, a --server run reaches the server it
// names, and the calls carry the attributes and order a driver is sent; a run
// waits, naming the process, while another holds the run lock.
#include "datasource/TempDataSource.h"

#include "datasource/TempDataSourceRun.h"
#include "odbcenv/OdbcDriverManager.h"
#include "platform/RunLock.h"
#include "support/OdbcSandbox.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

using nrv::test::ProgramResult;

// Points both values of the driver's ODBCINST.INI key at the one setup DLL, then lists the name
// among the installed drivers. A failed ASSERT_EQ returns from this helper only: the failure is
// recorded, but SetUp goes on.
void RegisterDriver(const std::string& name) {
    const std::string key = "SOFTWARE\\ODBC\\ODBCINST.INI\\" + name;
    const std::string setup = std::filesystem::path(NRV_WINE_SETUP).make_preferred().string();
    for (const char* value : {"Driver", "Setup"}) {
        // A REG_SZ size counts the terminating null, hence size() + 1 here and 10 for the nine
        // letters of "Installed" below.
        ASSERT_EQ(::RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ, setup.c_str(),
                                    static_cast<DWORD>(setup.size() + 1)),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(::RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers",
                                name.c_str(), REG_SZ, "Installed", 10),
              ERROR_SUCCESS);
}

// ConfigDSN appends one line per call: the request number, the driver, then the attributes in the
// order received. Since it never truncates the file, the exact comparisons in the tests need one
// without lines from an earlier test.
std::string Calls() {
    return nrv::test::ReadFile(std::string("Z:") + std::getenv("NRV_WINE_HOST_DIR") +
                               "/setup-calls.txt");
}

class TempDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::OdbcSandbox::Instance();
        RegisterDriver(datasource::AccessDriverName);
        RegisterDriver(datasource::SqlServerDriverName);
    }
    // Puts the script's path last on the command line. `args` is inserted as it stands, so callers
    // quote any path inside it.
    ProgramResult Cli(const std::string& args, const std::string& script) {
        const auto file = dir_.WriteFile("s.sql", script);
        return nrv::test::RunProgram(nrv::test::QuoteArgument(NRV_CLI_PATH) + " " + args + " " +
                                         nrv::test::QuoteArgument(file.string()),
                                     dir_.Path());
    }
    // GoogleTest builds a new fixture object for each test, so the database copy and s.sql start
    // in a directory of their own.
    nrv::test::TempDir dir_;
};

TEST_F(TempDataSourceTest, AnAccessRunListsTheRowsThroughTheRegisteredDataSource) {
    const auto mdb = dir_.Path() / "Norvanta.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    // The same backslash spelling goes on the command line and into the expected DBQ, which is
    // compared character by character.
    const std::string windowsPath = std::filesystem::path(mdb).make_preferred().string();

    ProgramResult run =
        Cli("--access " + nrv::test::QuoteArgument(windowsPath), "SELECT * FROM Table1;\r\n");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("SELECT * FROM Table1\r\nID, Data\r\n1, One\r\n2, Two\r\n3, Three\r\n"
                           "Complete : 3 row(s) returned\r\n"),
              std::string::npos)
        << run.out << run.err;
    // Request 1 is ODBC_ADD_DSN. Comparing the whole file also shows that an Access run makes this
    // one call and no removal first.
    EXPECT_EQ(Calls(), "1 Microsoft Access Driver (*.mdb) DSN=SQLDiveviTempDSN "
                       "DESCRIPTION=Temporary Access DSN for Norvane Database Import From File "
                       "DBQ=" +
                           windowsPath + " FIL=MS Access\n");
}

TEST_F(TempDataSourceTest, AnAccessRunWaitsForTheProcessHoldingTheRunLock) {
    const auto mdb = dir_.Path() / "Norvanta.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    std::string error;
    // Taken before the program starts, so that the run finds the lock already held.
    auto held = platform::RunLock::Acquire(odbcenv::UserOdbcFilePath(), {}, error);
    ASSERT_NE(held, nullptr) << error;

    const auto script = dir_.WriteFile("s.sql", "SELECT * FROM Table1;\r\n");
    nrv::test::StartedProgram cli(
        nrv::test::QuoteArgument(NRV_CLI_PATH) + " --access " +
            nrv::test::QuoteArgument(std::filesystem::path(mdb).make_preferred().string()) + " " +
            nrv::test::QuoteArgument(script.string()),
        dir_.Path());
    // This test process is the holder, so the notice must carry its own id.
    const std::string notice = "waiting for process " + std::to_string(::GetCurrentProcessId()) +
                               ", whose run is using the temporary data source SQLDiveviTempDSN";
    std::string err;
    // Polls up to 600 times with a 100 ms wait, about a minute in all, and stops early once the
    // notice appears or the program ends.
    for (int tries = 0; tries < 600 && err.find("waiting for ") == std::string::npos; ++tries) {
        if (cli.EndsWithin(100)) {
            break;
        }
        err = cli.ErrorSoFar();
    }
    EXPECT_NE(err.find(notice), std::string::npos) << err;
    EXPECT_FALSE(cli.EndsWithin(1000)) << "the run did not wait for the lock";
    // An empty call log shows that the lock comes before the registration, not just before the
    // query.
    EXPECT_EQ(Calls(), "") << "the run registered while another held the lock";

    // Has to precede Finish(): the program waits on this lock and could not end while it is held.
    held.reset();
    ProgramResult run = cli.Finish();
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("Complete : 3 row(s) returned"), std::string::npos) << run.out;
}

// Accepts connections on a loopback port and closes each at once, counting
// them: a server that is there but speaks no TDS.
class LoopbackListener {
public:
    LoopbackListener() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port 0, left by the zeroed address, lets the system pick a free port; getsockname then
        // reads back which one it was.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 8);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The thread uses `this`, so it starts last, once the socket is listening, and is joined
        // before the members go away.
        thread_ = std::thread([this] {
            for (;;) {
                SOCKET peer = ::accept(socket_, nullptr, nullptr);
                // Closing the listening socket in the destructor makes accept fail, which is how
                // the loop ends.
                if (peer == INVALID_SOCKET) {
                    return;
                }
                // Counted before the close, so a client that sees its connection drop has already
                // been counted.
                ++accepted_;
                ::closesocket(peer);
            }
        });
    }
    // The order matters: the close releases the thread from accept, the join waits for it, and
    // only then is Winsock shut down.
    ~LoopbackListener() {
        ::closesocket(socket_);
        thread_.join();
        ::WSACleanup();
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

TEST_F(TempDataSourceTest, ASqlServerRunRegistersAddRemoveAddAndReachesTheServer) {
    LoopbackListener server;
    const std::string name = "127.0.0.1," + std::to_string(server.Port());
    ProgramResult run = Cli("--server " + name + " --database Norvanta", "SELECT 1;\r\n");
    // The listener hangs up without answering the login, so the run must report a failed
    // connection and exit with 2.
    EXPECT_EQ(run.exitCode, 2u) << run.out << run.err;
    EXPECT_NE(run.out.find("\r\nUnable to connect to the database you specified, please check "
                           "your settings\r\n"),
              std::string::npos)
        << run.out;
    // A lower bound, since a driver may try to connect more than once.
    EXPECT_GE(server.Accepted(), 1) << "the driver never reached the server named";

    const std::string rest = " SERVER=" + name + " DATABASE=Norvanta Trusted_Connection=Yes\n";
    const std::string add = "1 SQL Server DSN=SQLDiveviTempDSN DESCRIPTION=Temporary Access DSN "
                            "for Norvane Database Import From File" +
                            rest;
    // Request 3 is ODBC_REMOVE_DSN. It carries the same server attributes as the add but a
    // different description.
    const std::string remove =
        "3 SQL Server DSN=SQLDiveviTempDSN DESCRIPTION=Temp db registration" + rest;
    EXPECT_EQ(Calls(), add + remove + add);
}

} // namespace
