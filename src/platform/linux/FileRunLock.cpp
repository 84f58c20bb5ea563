#include "platform/linux/FileRunLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Record locks belong to the process, not to a descriptor or a thread: one
// process holds at most one of them here, and its threads queue on this.
std::mutex& ProcessTurn() {
    static std::mutex turn;
    return turn;
}

struct flock WholeFileWriteLock() {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end of the file, however long it grows
    return lock;
}

std::string Describe(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

} // namespace

FileRunLock::FileRunLock(UniqueFd fd, std::unique_lock<std::mutex> inProcess) noexcept
    : inProcess_(std::move(inProcess)), fd_(std::move(fd)) {}

std::unique_ptr<RunLock> RunLock::Acquire(const std::string& path, const WaitNotice& waiting,
                                          std::string& error) {
    std::unique_lock<std::mutex> turn(ProcessTurn(), std::try_to_lock);
    if (!turn.owns_lock()) {
        if (waiting) {
            waiting(static_cast<long>(::getpid()));
        }
        turn.lock();
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsOpen()) {
        error = Describe("cannot open the lock file", path, errno);
        return nullptr;
    }
    bool told = false;
    for (;;) {
        struct flock lock = WholeFileWriteLock();
        if (::fcntl(fd.Get(), F_SETLK, &lock) == 0) {
            break;
        }
        if (errno != EACCES && errno != EAGAIN) {
            error = Describe("cannot lock", path, errno);
            return nullptr;
        }
        struct flock holder = WholeFileWriteLock();
        if (::fcntl(fd.Get(), F_GETLK, &holder) != 0) {
            error = Describe("cannot ask who holds", path, errno);
            return nullptr;
        }
        if (holder.l_type == F_UNLCK) {
            continue; // released in between: try again
        }
        if (!told && waiting) {
            waiting(static_cast<long>(holder.l_pid));
        }
        told = true;
        lock = WholeFileWriteLock();
        if (::fcntl(fd.Get(), F_SETLKW, &lock) == 0) {
            break;
        }
        if (errno != EINTR) {
            error = Describe("cannot lock", path, errno);
            return nullptr;
        }
        // A handled signal broke the wait; the loop asks again.
    }
    return std::make_unique<FileRunLock>(std::move(fd), std::move(turn));
}

} // namespace platform
