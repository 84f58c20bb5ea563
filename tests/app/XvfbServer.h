// An Xvfb server of the test's own. It picks a free display number itself
// (-displayfd), runs with -noreset so that clients may come and go, listens
// on no TCP port, and is stopped by its PID.
#pragma once

#include <string>
#include <sys/types.h>

namespace nrv::test {

class XvfbServer {
public:
    // Throws std::runtime_error when Xvfb cannot be started.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N"
    const std::string& Display() const { return display_; }

    static bool Installed();

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace nrv::test
