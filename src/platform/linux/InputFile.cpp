/*
 * Reads a file through one descriptor and tells whether the file, or what its path leads to, has
 * changed since it was opened. Open records the device and inode next to the descriptor, and Look
 * compares them with what the path names at that moment. Read moves the descriptor's position,
 * while ReadAt and the state calls leave it alone. A closed object holds -1, and reads and state
 * calls on it fail without reaching the system.
 */
#include "platform/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::int64_t Nanoseconds(const timespec& t) {
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// A write moves a file's times to the coarse clock's reading, cut to the file
// system's step: a few milliseconds, or whole seconds where the times show no
// finer part.
bool Settled(const struct stat& st) {
    // Both times count, since a program can set the modification time back but the change time
    // still moves. With fine times, a write 30 ms ago is unsettled and one 60 ms ago settled; with
    // whole seconds, 1.9 s is still too recent. A time in the future gives a negative age, so it
    // is unsettled.
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) {
        return false;
    }
    const std::int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const std::int64_t step = wholeSeconds ? 2'000'000'000LL : 50'000'000LL;
    return Nanoseconds(now) - latest > step;
}

void Fill(const struct stat& st, InputFile::State& state) {
    state.regular = S_ISREG(st.st_mode);
    state.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    state.written = Nanoseconds(st.st_mtim);
    state.changed = Nanoseconds(st.st_ctim);
    state.settled = Settled(st);
}

} // namespace

InputFile::InputFile() noexcept : handle_(-1) {}

InputFile::~InputFile() {
    Close();
}

// The source is left at -1, so its destructor cannot close the descriptor that now belongs here.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), volume_(other.volume_), id_(other.id_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
        volume_ = other.volume_;
        id_ = other.id_;
    }
    return *this;
}

bool InputFile::Open(const std::string& path, std::string& why) {
    Close();
    // Standard input is duplicated, so Close ends only the copy and descriptor 0 stays open. The
    // two share one read position.
    const int fd = path == kStandardInputName ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                              : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // Zeroed so that a failed fstat leaves a mode that is no folder, and the message then comes
    // from errno rather than EISDIR.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        why = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return false;
    }
    handle_ = fd;
    volume_ = st.st_dev;
    id_ = st.st_ino;
    return true;
}

bool InputFile::IsOpen() const noexcept {
    return handle_ >= 0;
}

void InputFile::Close() noexcept {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

long InputFile::Read(char* buffer, std::size_t size) {
    if (handle_ < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
        if (n >= 0 || errno != EINTR) {
            return static_cast<long>(n);
        }
    }
}

bool InputFile::GetState(State& state) const {
    struct stat st {};
    if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0) {
        return false;
    }
    Fill(st, state);
    return true;
}

bool InputFile::Look(const std::string& path, State& state, PathNames& names) {
    // The path's own status is the open file's whenever the path still
    // names it: one call tells both.
    struct stat named {};
    if (handle_ < 0) {
        return false;
    }
    // stat follows symbolic links, as open did, so a link still leading to the opened file counts
    // as ThisFile.
    if (::stat(path.c_str(), &named) == 0) {
        if (named.st_dev == volume_ && named.st_ino == id_) {
            names = PathNames::ThisFile;
            Fill(named, state);
            return true;
        }
        names = PathNames::AnotherFile;
    } else {
        names = PathNames::Nothing;
    }
    // The path no longer leads here, so the state has to come from the descriptor, which still
    // reaches a deleted or replaced file.
    return GetState(state);
}

long InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (handle_ < 0) {
        return -1;
    }
    for (;;) {
        // pread takes its own offset, so it needs a seekable file: on a pipe it fails and gives
        // -1.
        const ssize_t n =
            ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return static_cast<long>(n);
        }
    }
}

} // namespace platform
