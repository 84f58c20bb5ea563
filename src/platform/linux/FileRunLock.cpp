#include "platform/linux/FileRunLock.h"

#include "platform/linux/OdbcFileCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Describe(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process that holds the flock of the file `info` describes, as the
// kernel lists it ("1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0
// EOF", the device in hexadecimal; a waiter's line has "->"); 0 when none is
// listed.
long HolderPid(const struct stat& info) {
    std::ifstream locks("/proc/locks");
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, pid, where;
        words >> number >> kind >> advisory >> mode >> pid >> where;
        if (kind == "FLOCK" && where == device) {
            return std::strtol(pid.c_str(), nullptr, 10);
        }
    }
    return 0;
}

// Opens what `path` names now, creating an empty file when there is none (as
// the installer would on its first write). Never a FIFO or a device: only a
// regular file is an ODBC file.
UniqueFd OpenOdbcFile(const std::string& path, struct stat& info, std::string& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.IsOpen()) {
        error = Describe("cannot open the ODBC file", path, errno);
        return fd;
    }
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the ODBC file " + path + " is not a regular file";
        fd.Reset();
    }
    return fd;
}

bool LockWaiting(int fd, const struct stat& info, const RunLock::WaitNotice& waiting, bool& told,
                 const std::string& path, std::string& error) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
        error = Describe("cannot lock", path, errno);
        return false;
    }
    if (!told && waiting) {
        waiting(HolderPid(info));
    }
    told = true;
    while (::flock(fd, LOCK_EX) != 0) {
        // A handled signal broke the wait: wait again.
        if (errno != EINTR) {
            error = Describe("cannot lock", path, errno);
            return false;
        }
    }
    return true;
}

} // namespace

FileRunLock::FileRunLock(std::string path, UniqueFd fd) : path_(std::move(path)) {
    held_.push_back(std::move(fd));
}

std::unique_ptr<RunLock> RunLock::Acquire(const std::string& path, const WaitNotice& waiting,
                                          std::string& error) {
    bool told = false;
    for (;;) {
        struct stat info {};
        UniqueFd fd = OpenOdbcFile(path, info, error);
        if (!fd.IsOpen() || !LockWaiting(fd.Get(), info, waiting, told, path, error)) {
            return nullptr;
        }
        // The holder may have put another file in place while this one
        // waited: the lock of the file gone from the name guards nothing.
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && SameFile(now, info)) {
            return std::make_unique<FileRunLock>(path, std::move(fd));
        }
    }
}

std::unique_ptr<OdbcFileEdit> FileRunLock::BeginEdit(std::string& error) {
    return OdbcFileCopy::Begin(*this, error);
}

bool FileRunLock::Hold(UniqueFd fd) {
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    held_.push_back(std::move(fd));
    return true;
}

} // namespace platform
