#include "platform/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

InputFile::InputFile() noexcept : handle_(-1) {}

InputFile::~InputFile() {
    Close();
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

bool InputFile::Open(const std::string& path, std::string& why) {
    Close();
    const int fd = path == kStandardInputName ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                              : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        why = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return false;
    }
    handle_ = fd;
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
    state.regular = S_ISREG(st.st_mode);
    state.volume = st.st_dev;
    state.id = st.st_ino;
    state.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    state.written = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
    state.changed = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
    return true;
}

bool InputFile::StillAt(const std::string& path) const {
    struct stat open {};
    struct stat named {};
    if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &open) != 0 ||
        ::stat(path.c_str(), &named) != 0) {
        return true;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

long InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (handle_ < 0) {
        return -1;
    }
    for (;;) {
        const ssize_t n =
            ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return static_cast<long>(n);
        }
    }
}

} // namespace platform
