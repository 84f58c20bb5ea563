#include "platform/StreamIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <io.h>
#include <windows.h>

namespace platform {
namespace {
// The C runtime counts in unsigned int; larger transfers go in pieces.
constexpr std::size_t kMaxTransfer = INT_MAX / 2;
} // namespace

// A pipe whose reader has gone fails the write with EPIPE (Windows has no
// SIGPIPE), and a pipe whose writer has gone reads as its end.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const auto count = static_cast<unsigned>(std::min(data.size(), kMaxTransfer));
        const int written = ::_write(fd, data.data(), count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long ReadSome(int fd, char* buffer, std::size_t size) {
    const auto count = static_cast<unsigned>(std::min(size, kMaxTransfer));
    for (;;) {
        const int got = ::_read(fd, buffer, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Anonymous pipes cannot be waited on for data, so the pipe is looked at
// every few milliseconds. A pipe whose writer has gone, or any descriptor
// that is not a pipe, counts as readable: the read then tells what it holds.
bool WaitReadable(int fd, int timeoutMs) {
    const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    for (;;) {
        DWORD available = 0;
        if (pipe == INVALID_HANDLE_VALUE ||
            !::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
            return true;
        }
        if (::GetTickCount64() >= end) {
            return false;
        }
        ::Sleep(2);
    }
}

} // namespace platform
