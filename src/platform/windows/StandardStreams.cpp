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
