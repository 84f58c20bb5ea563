// The SQL Server target served by FreeTDS against servers that cannot be
// reached: nothing listening, and a listener that accepts and never answers.
// Each run must end with the driver's error and the "unable to connect"
// entry; a hang would only be caught by the test time-out.
#include "support/RecordingLog.h"
#include "support/RunSupport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using nrv::test::kUnableToConnect;

namespace {

// A loopback socket bound to a port the system chose; listening or not.
int BoundSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot bind a loopback socket";
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Accepts every connection and keeps it open without a word, until destroyed.
class SilentServer {
public:
    SilentServer() {
        listener_ = BoundSocket(port_);
        EXPECT_EQ(listen(listener_, 16), 0);
        EXPECT_EQ(pipe(stop_), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SilentServer() {
        const char byte = 0;
        (void)!write(stop_[1], &byte, 1);
        thread_.join();
        for (int fd : {listener_, stop_[0], stop_[1]}) {
            close(fd);
        }
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return port_; }

private:
    void Serve() {
        std::vector<int> accepted;
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0) {
            if ((fds[0].revents & POLLIN) != 0) {
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    accepted.push_back(fd);
                }
            }
        }
        for (int fd : accepted) {
            close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

class UnreachableServerTest : public ::testing::Test {
protected:
    void SetUp() override { nrv::test::RegisterDrivers(); }

    static void ExpectStopsBeforeTheScript(int port) {
        const auto run = nrv::test::RunScriptText(
            "SELECT 1;\n", nrv::test::SqlServerTarget("127.0.0.1," + std::to_string(port), "master",
                                                      0, "sa", "pw"));
        EXPECT_FALSE(run.finished);
        ASSERT_EQ(run.lines.size(), 2u) << testing::PrintToString(run.lines);
        EXPECT_TRUE(run.lines[0].starts_with("Error : ")) << run.lines[0];
        EXPECT_EQ(run.lines[1], kUnableToConnect);
    }
};

TEST_F(UnreachableServerTest, NothingListening) {
    int port = 0;
    close(BoundSocket(port));
    ExpectStopsBeforeTheScript(port);
}

TEST_F(UnreachableServerTest, AServerThatNeverAnswers) {
    // The login waits for an answer until the data source's login time-out.
    SilentServer server;
    ExpectStopsBeforeTheScript(server.Port());
}

} // namespace
