/*
 * Keeps a listening loopback socket and a background thread that accepts connections and holds
 * them open without reading or writing. The thread sleeps in poll on two descriptors, the listener
 * and the read end of a pipe, and one byte in that pipe ends it. The destructor sends the byte,
 * and the port found at binding goes into the data source that leads clients here.
 */
#include "support/SilentServer.h"

#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace nrv::test {

int BoundLoopbackSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still zero at bind, which asks the system for a free one;
    // getsockname then overwrites `address` with the port really given.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot bind a loopback socket";
    }
    port = ntohs(address.sin_port);
    return fd;
}

SilentServer::SilentServer() {
    listener_ = BoundLoopbackSocket(port_);
    EXPECT_EQ(listen(listener_, 16), 0);
    EXPECT_EQ(pipe(stop_), 0);
    // Started last, because Serve reads `listener_` and `stop_` as soon as it runs.
    thread_ = std::thread([this] { Serve(); });
}

SilentServer::~SilentServer() {
    const char byte = 0;
    (void)!write(stop_[1], &byte, 1);
    // Joined before the closing below, so that the thread never polls or accepts on a descriptor
    // already closed.
    thread_.join();
    for (int fd : {listener_, stop_[0], stop_[1]}) {
        close(fd);
    }
}

void SilentServer::Serve() {
    std::vector<int> accepted;
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // The time-out of -1 waits without limit, so only an event or a poll error wakes the loop; a
    // stop byte ends it even when a connection is waiting too.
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

void SilentServer::AddPostgresDsn(const std::string& dsn) const {
    OdbcSandbox::Instance().SetDsn(dsn, {{"Driver", "PostgreSQL ANSI"},
                                         {"Servername", "127.0.0.1"},
                                         {"Port", std::to_string(port_)},
                                         {"Database", "postgres"}});
}

} // namespace nrv::test
