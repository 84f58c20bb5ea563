#include "script/ScriptStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace script {
namespace {
constexpr std::size_t kChunk = 1 << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// How much of the start of the file, and of what was read last, a check
// compares with the file as it is now. An editor that saves in place writes
// the whole file again; what it changed before the point reached shows in
// these bytes (a change of length shifts everything after it).
constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kTailBytes = 64 * 1024;
} // namespace

ScriptStream::~ScriptStream() {
    Close();
}

ScriptStream::ScriptStream(ScriptStream&& other) noexcept
    : fd_(other.fd_), buffer_(std::move(other.buffer_)), pos_(other.pos_), end_(other.end_),
      started_(other.started_), eof_(other.eof_), failed_(other.failed_),
      lineTooLong_(other.lineTooLong_), failure_(std::move(other.failure_)),
      lineNumber_(other.lineNumber_), checked_(other.checked_), path_(std::move(other.path_)),
      seen_(other.seen_), largestSize_(other.largestSize_), offset_(other.offset_),
      head_(std::move(other.head_)) {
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
        ::close(fd);
        return false;
    }
    fd_ = fd;
    buffer_.assign(kChunk, '\0');
    pos_ = end_ = 0;
    started_ = eof_ = failed_ = lineTooLong_ = false;
    failure_.clear();
    lineNumber_ = 0;
    checked_ = S_ISREG(st.st_mode);
    path_ = path;
    seen_ = {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
             st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    largestSize_ = st.st_size;
    offset_ = 0;
    head_.clear();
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

void ScriptStream::Fail(std::string why) {
    failed_ = true;
    failure_ = std::move(why);
}

bool ScriptStream::Refill() {
    if (fd_ < 0) {
        return false;
    }
    // Bytes read from a file that changed since the last look would join
    // two versions of it.
    CheckUnchanged();
    if (failed_) {
        return false;
    }
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            offset_ += n;
            if (head_.size() < kHeadBytes) {
                head_.append(buffer_.data(), std::min(end_, kHeadBytes - head_.size()));
            }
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

bool ScriptStream::StillHolds(off_t offset, std::string_view expected) const {
    std::string now(expected.size(), '\0');
    std::size_t got = 0;
    while (got < now.size()) {
        const ssize_t n =
            ::pread(fd_, now.data() + got, now.size() - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return now == expected;
}

void ScriptStream::CheckUnchanged() {
    if (!checked_ || fd_ < 0 || failed_) {
        return;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        return;
    }
    if (st.st_size < largestSize_ || st.st_size < offset_) {
        Fail("The script file got shorter while it was being read");
        return;
    }
    largestSize_ = st.st_size;
    // A file deleted under the run still reads whole from its descriptor;
    // another file at its path is another script.
    struct stat atPath {};
    if (::stat(path_.c_str(), &atPath) == 0 &&
        (atPath.st_dev != st.st_dev || atPath.st_ino != st.st_ino)) {
        Fail("The script file was replaced while it was being read");
        return;
    }
    const FileState now{st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
                        st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    const bool touched = now.size != seen_.size || now.mtimeSec != seen_.mtimeSec ||
                         now.mtimeNsec != seen_.mtimeNsec || now.ctimeSec != seen_.ctimeSec ||
                         now.ctimeNsec != seen_.ctimeNsec;
    seen_ = now;
    if (!touched) {
        return;
    }
    // The chunk in the buffer holds the bytes just before offset_.
    const std::size_t tail = std::min(end_, kTailBytes);
    const std::string_view last(buffer_.data() + end_ - tail, tail);
    if (!StillHolds(0, head_) || !StillHolds(offset_ - static_cast<off_t>(tail), last)) {
        Fail("The script file was rewritten while it was being read");
    }
}

void ScriptStream::ReadLine(std::string& line, std::size_t maxBytes) {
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
        const std::size_t piece =
            lf == nullptr ? end_ - pos_ : static_cast<std::size_t>(lf - begin);
        // One byte more than allowed may be the CR of a CR LF line end.
        const std::size_t total = line.size() + piece;
        if (total > maxBytes && total - maxBytes > 1) {
            line.clear();
            lineTooLong_ = true;
            failed_ = true;
            break;
        }
        line.append(begin, piece);
        if (lf == nullptr) {
            pos_ = end_;
            continue;
        }
        pos_ += piece + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() > maxBytes) {
            line.clear();
            lineTooLong_ = true;
            failed_ = true;
        }
        break;
    }
    if (consumed) {
        ++lineNumber_;
    }
}

} // namespace script
