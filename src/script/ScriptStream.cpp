#include "script/ScriptStream.h"

#include <algorithm>
#include <cstring>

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

bool ScriptStream::Open(const std::string& path) {
    Close();
    openError_.clear();
    if (!file_.Open(path, openError_)) {
        return false;
    }
    buffer_.assign(kChunk, '\0');
    pos_ = end_ = 0;
    started_ = eof_ = failed_ = lineTooLong_ = false;
    failure_.clear();
    lineNumber_ = 0;
    seen_ = {};
    checked_ = file_.GetState(seen_) && seen_.regular;
    path_ = path;
    largestSize_ = seen_.size;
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
    file_.Close();
}

void ScriptStream::Fail(std::string why) {
    failed_ = true;
    failure_ = std::move(why);
}

bool ScriptStream::Refill() {
    if (!file_.IsOpen()) {
        return false;
    }
    // Bytes read from a file that changed since the last look would join
    // two versions of it.
    CheckUnchanged();
    if (failed_) {
        return false;
    }
    const long n = file_.Read(buffer_.data(), buffer_.size());
    if (n > 0) {
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        offset_ += end_;
        if (head_.size() < kHeadBytes) {
            head_.append(buffer_.data(), std::min(end_, kHeadBytes - head_.size()));
        }
        return true;
    }
    if (n < 0) {
        failed_ = true;
    }
    return false;
}

bool ScriptStream::StillHolds(std::uint64_t offset, std::string_view expected) const {
    std::string now(expected.size(), '\0');
    std::size_t got = 0;
    while (got < now.size()) {
        const long n = file_.ReadAt(offset + got, now.data() + got, now.size() - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return now == expected;
}

void ScriptStream::CheckUnchanged() {
    platform::InputFile::State now;
    if (!checked_ || failed_ || !file_.GetState(now)) {
        return;
    }
    if (now.size < largestSize_ || now.size < offset_) {
        Fail("The script file got shorter while it was being read");
        return;
    }
    largestSize_ = now.size;
    // A file deleted under the run still reads whole from its descriptor;
    // another file at its path is another script.
    if (!file_.StillAt(path_)) {
        Fail("The script file was replaced while it was being read");
        return;
    }
    const bool touched =
        now.size != seen_.size || now.written != seen_.written || now.changed != seen_.changed;
    seen_ = now;
    if (!touched) {
        return;
    }
    // The chunk in the buffer holds the bytes just before offset_.
    const std::size_t tail = std::min(end_, kTailBytes);
    const std::string_view last(buffer_.data() + end_ - tail, tail);
    if (!StillHolds(0, head_) || !StillHolds(offset_ - tail, last)) {
        Fail("The script file was rewritten while it was being read");
    }
}

void ScriptStream::ReadLine(std::string& line, std::size_t maxBytes) {
    line.clear();
    AppendLine(line, maxBytes);
}

void ScriptStream::AppendLine(std::string& out, std::size_t maxBytes) {
    if (eof_ || failed_) {
        return;
    }
    const std::size_t start = out.size();
    bool consumed = false;
    lastCr_ = false;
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
        const std::size_t total = out.size() + piece;
        if (total > maxBytes && total - maxBytes > 1) {
            out.resize(start);
            lineTooLong_ = true;
            failed_ = true;
            break;
        }
        out.append(begin, piece);
        if (lf == nullptr) {
            pos_ = end_;
            continue;
        }
        pos_ += piece + 1;
        if (out.size() > start && out.back() == '\r') {
            out.pop_back();
            lastCr_ = true;
        }
        if (out.size() > maxBytes) {
            out.resize(start);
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
