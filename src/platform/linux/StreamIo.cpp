#include "platform/StreamIo.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool WriteAll(int fd, std::string_view data) {
    // On a socket MSG_NOSIGNAL turns a gone peer into EPIPE instead of SIGPIPE.
    bool socket = true;
    while (!data.empty()) {
        const ssize_t written = socket ? ::send(fd, data.data(), data.size(), MSG_NOSIGNAL)
                                       : ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (socket && errno == ENOTSOCK) {
                socket = false;
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd watched{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, timeoutMs);
        if (ready >= 0 || errno != EINTR) {
            // An error of poll itself is left for the read to report.
            return ready != 0;
        }
    }
}

} // namespace platform
