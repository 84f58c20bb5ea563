#include "platform/StandardStreams.h"

#include "platform/InputFile.h"
#include "platform/windows/WinError.h"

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

namespace {
bool IsConsoleInput(HANDLE handle) {
    DWORD mode = 0;
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}
} // namespace

// Windows has no inode numbers (the C runtime's st_ino is always 0): a file
// is told by its volume's serial number and its index on that volume.
bool IsStandardInput(const std::string& path) {
    if (path == kStandardInputName) {
        return true;
    }
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Opened for no access at all, only to learn which file the path names.
    const UniqueHandle named(
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!named.IsOpen()) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION in{};
    BY_HANDLE_FILE_INFORMATION there{};
    if (::GetFileInformationByHandle(input, &in) &&
        ::GetFileInformationByHandle(named.Get(), &there)) {
        return in.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
               in.nFileIndexHigh == there.nFileIndexHigh && in.nFileIndexLow == there.nFileIndexLow;
    }
    // A console has no file index, and its mode is read only through a
    // handle open for reading.
    if (!IsConsoleInput(input)) {
        return false;
    }
    const UniqueHandle console(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    return console.IsOpen() && IsConsoleInput(console.Get());
}

} // namespace platform
