#include "platform/StandardStreams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {

void SetBinaryMode(std::FILE* stream) {
    std::fflush(stream);
    ::_setmode(::_fileno(stream), _O_BINARY);
    // The C runtime leaves a stream on the console or NUL (character devices,
    // which it takes for terminals) without a buffer: a system call for every
    // write. The programs flush what must show at once themselves.
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
}

bool SetAsideStandardOutput(int& recordFd, std::string& error) {
    ::_setmode(0, _O_BINARY);
    recordFd = ::_dup(1);
    if (recordFd < 0 || ::_dup2(2, 1) < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::_setmode(recordFd, _O_BINARY);
    // A program a driver starts must not hold the records open.
    const auto records = reinterpret_cast<HANDLE>(::_get_osfhandle(recordFd));
    ::SetHandleInformation(records, HANDLE_FLAG_INHERIT, 0);
    return true;
}

} // namespace platform
