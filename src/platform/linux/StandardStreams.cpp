/*
 * Moves standard output aside, so that later writes to descriptor 1 go to standard error, and
 * tells by name or by device and inode whether a path is the standard input.
 */
#include "platform/StandardStreams.h"

#include "platform/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void SetBinaryMode(std::FILE*) {}

bool SetAsideStandardOutput(int& recordFd, std::string& error) {
    // From 3 up, so the duplicate cannot land on a closed standard descriptor.
    recordFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (recordFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool IsStandardInput(const std::string& path) {
    if (path == kStandardInputName) {
        return true;
    }
    struct stat script {};
    struct stat input {};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(path.c_str(), &script) == 0 &&
           script.st_dev == input.st_dev && script.st_ino == input.st_ino;
}

} // namespace platform
