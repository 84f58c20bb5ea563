#include "script/ScriptStream.h"

#include <cstring>

namespace script {
namespace {
constexpr std::size_t kChunk = 1 << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
} // namespace

ScriptStream::~ScriptStream() {
    Close();
}

ScriptStream::ScriptStream(ScriptStream&& other) noexcept
    : file_(std::move(other.file_)), buffer_(std::move(other.buffer_)), pos_(other.pos_),
      end_(other.end_), started_(other.started_), eof_(other.eof_), failed_(other.failed_),
      lineNumber_(other.lineNumber_) {}

bool ScriptStream::Open(const std::string& path) {
    Close();
    if (!file_.Open(path)) {
        return false;
    }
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
    file_.Close();
}

bool ScriptStream::Refill() {
    if (!file_.IsOpen()) {
        return false;
    }
    const long n = file_.Read(buffer_.data(), buffer_.size());
    if (n > 0) {
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
    if (n < 0) {
        failed_ = true;
    }
    return false;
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
