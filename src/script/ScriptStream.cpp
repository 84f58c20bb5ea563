#include "script/ScriptStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace script {
namespace {
constexpr std::size_t kChunk = 1 << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
} // namespace

ScriptStream::~ScriptStream() {
    Close();
}

ScriptStream::ScriptStream(ScriptStream&& other) noexcept
    : fd_(other.fd_), buffer_(std::move(other.buffer_)), pos_(other.pos_), end_(other.end_),
      started_(other.started_), eof_(other.eof_), failed_(other.failed_),
      lineNumber_(other.lineNumber_) {
    other.fd_ = -1;
}

bool ScriptStream::Open(const std::string& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return false;
    }
    fd_ = fd;
    buffer_.assign(kChunk, '\0');
    pos_ = end_ = 0;
    started_ = eof_ = failed_ = false;
    lineNumber_ = 0;
    return true;
}

ScriptStream ScriptStream::FromBytes(std::string_view bytes) {
    ScriptStream s;
    s.buffer_.assign(bytes.begin(), bytes.end());
    s.end_ = bytes.size();
    return s;
}

void ScriptStream::Close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool ScriptStream::Refill() {
    if (fd_ < 0) {
        return false;
    }
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            failed_ = true;
            return false;
        }
    }
}

void ScriptStream::ReadLine(std::string& line) {
    line.clear();
    if (eof_ || failed_) {
        return;
    }
    bool consumed = false;
    for (;;) {
        if (pos_ == end_ && !Refill()) {
            if (!failed_) {
                eof_ = true;
            }
            break;
        }
        if (!started_) {
            // Editors put a byte-order mark at the start of UTF-8 files; it is
            // no part of the first line. The first read of a regular file, and
            // a memory stream, hold at least the first three bytes.
            started_ = true;
            std::string_view head(buffer_.data() + pos_, end_ - pos_);
            if (head.substr(0, 3) == kUtf8Bom) {
                pos_ += 3;
                consumed = true;
                continue;
            }
        }
        const char* begin = buffer_.data() + pos_;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', end_ - pos_));
        consumed = true;
        if (lf == nullptr) {
            line.append(begin, end_ - pos_);
            pos_ = end_;
            continue;
        }
        line.append(begin, static_cast<std::size_t>(lf - begin));
        pos_ += static_cast<std::size_t>(lf - begin) + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        break;
    }
    if (consumed) {
        ++lineNumber_;
    }
}

} // namespace script
