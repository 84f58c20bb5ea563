#include "script/ScriptStream.h"

#include <algorithm>
#include <cstring>

namespace script {
namespace {
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kComparePiece = 256 * 1024;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Feeds the file's bytes from `from` up to `to` into `into`; how far it got
// (short of `to` when the file ends first), or -1 on a read error.
std::int64_t HashRange(const platform::InputFile& file, std::uint64_t from, std::uint64_t to,
                       ContentHash& into) {
    std::vector<char> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(kComparePiece, to - from)));
    while (from < to) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), to - from));
        const long n = file.ReadAt(from, piece.data(), want);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        into.Add(piece.data(), static_cast<std::size_t>(n));
        from += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(from);
}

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
    openedSize_ = largestSize_ = seen_.size;
    offset_ = 0;
    digest_ = {};
    known_ = 0;
    // The whole file goes into the digest now, so that a change anywhere in
    // it shows, also in a part the reader has not reached yet.
    if (checked_ && !Extend(seen_.size)) {
        failed_ = true;
    }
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
    std::size_t want = buffer_.size();
    if (checked_) {
        // Bytes read from a file that changed since the last look would join
        // two versions of it.
        CheckUnchanged();
        if (failed_) {
            return false;
        }
        // Up to the end of what the digest holds; past it (the file grew
        // since the look, or the system tells no true size, as for /proc)
        // the bytes go into the digest as they are read.
        if (offset_ < known_) {
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, known_ - offset_));
        }
    }
    const long n = file_.Read(buffer_.data(), want);
    if (n > 0) {
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        if (checked_ && offset_ + end_ > known_) {
            digest_.Add(buffer_.data(), end_);
            known_ = offset_ + end_;
        }
        offset_ += end_;
        return true;
    }
    if (n < 0) {
        failed_ = true;
    }
    return false;
}

bool ScriptStream::Extend(std::uint64_t size) {
    if (size <= known_) {
        return true;
    }
    const std::int64_t reached = HashRange(file_, known_, size, digest_);
    if (reached < 0) {
        return false;
    }
    known_ = static_cast<std::uint64_t>(reached);
    return true;
}

bool ScriptStream::StillHolds() const {
    ContentHash now;
    return HashRange(file_, 0, known_, now) == static_cast<std::int64_t>(known_) &&
           now.Value() == digest_.Value();
}

void ScriptStream::CheckUnchanged() {
    platform::InputFile::State now;
    platform::InputFile::PathNames names = platform::InputFile::PathNames::ThisFile;
    if (!checked_ || failed_ || !file_.Look(path_, now, names)) {
        return;
    }
    // A file deleted under the run still reads whole from its descriptor;
    // another file at its path is another script.
    if (names == platform::InputFile::PathNames::AnotherFile) {
        Fail("The script file was replaced while it was being read");
        return;
    }
    if (now.size < largestSize_ || now.size < known_ || now.size < offset_) {
        Fail("The script file got shorter while it was being read");
        return;
    }
    largestSize_ = now.size;
    // Times that had not settled at the last look may hide a write since.
    const bool touched = now.size != seen_.size || now.written != seen_.written ||
                         now.changed != seen_.changed || !seen_.settled;
    seen_ = now;
    if (!touched) {
        return;
    }
    if (!StillHolds()) {
        Fail("The script file was rewritten while it was being read");
        return;
    }
    if (!Extend(now.size)) {
        failed_ = true;
    }
}

void ScriptStream::RefuseUnterminated(int firstLine) {
    if (!failed_ && Grew()) {
        Fail("The statement that begins at line " + std::to_string(firstLine) +
             " has no terminator and the script file grew while it was being read: it was not "
             "run, as whoever writes the file may not be done with it");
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
