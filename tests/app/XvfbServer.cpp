/*
 * Starts a private Xvfb as a child process and stops it again with the object. The server picks a
 * free display itself and reports its number through a pipe, so the constructor returns once
 * clients can connect, or throws.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace nrv::test {
namespace {

constexpr int kStartTimeoutMs = 20000;

} // namespace

bool XvfbServer::Installed() {
    return access("/usr/bin/Xvfb", X_OK) == 0;
}

XvfbServer::XvfbServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error(std::string("pipe for Xvfb: ") + std::strerror(errno));
    }
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error(std::string("fork for Xvfb: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
              "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
        // _exit skips the exit handlers and buffered output copied from the parent. The closing
        // pipe then ends the parent's wait.
        _exit(127);
    }
    // With this copy open, read would not see the end of the pipe if Xvfb died.
    close(fds[1]);
    // Xvfb writes the display number it took, then a newline, once it accepts clients.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        if (poll(&pfd, 1, kStartTimeoutMs) <= 0) {
            break;
        }
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        // The destructor does not run when a constructor throws, so the child is ended and reaped
        // here.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not report a display within " +
                                 std::to_string(kStartTimeoutMs / 1000) + " s");
    }
    number.pop_back();
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

} // namespace nrv::test
