// A loopback TCP listener that accepts every connection and never says a word,
// as a server does that hangs after the handshake; for login time-outs.
#pragma once

#include <string>
#include <thread>

namespace nrv::test {

// A loopback socket bound to a port the system chose, not yet listening.
int BoundLoopbackSocket(int& port);

class SilentServer {
public:
    SilentServer();
    // Closes every accepted connection.
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return port_; }
    // Registers `dsn` in this process's ODBC sandbox as a PostgreSQL data
    // source on this listener: a login there waits for ever.
    void AddPostgresDsn(const std::string& dsn) const;

private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace nrv::test
