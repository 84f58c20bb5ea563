// The script file as a stream of lines. A line ends at a line feed; a carriage
// return right before it belongs to the line end, so CR LF and LF files read
// alike.
#pragma once

#include "platform/InputFile.h"
#include "script/ContentHash.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace script {

class ScriptStream {
public:
    ScriptStream() = default;
    ~ScriptStream();
    ScriptStream(const ScriptStream&) = delete;
    ScriptStream& operator=(const ScriptStream&) = delete;

    // Opens a file for reading its bytes as they are stored, without denying
    // other programs any access.
    // False when it cannot be opened (or is a folder); OpenError then gives
    // the system's reason.
    bool Open(const std::string& path);
    const std::string& OpenError() const { return openError_; }
    // A stream over bytes held in memory (the tests and the fuzz target).
    static ScriptStream FromBytes(std::string_view bytes);
    // Moves every member; the moved-from stream holds no file.
    ScriptStream(ScriptStream&& other) noexcept = default;

    void Close() noexcept;

    // Replaces `line` with the next line. A read that meets the end of the
    // data sets end of file; once the data is exhausted, a read yields an
    // empty line. After a read error the stream is failed and yields only
    // empty lines. A line longer than `maxBytes` fails the stream too: it is
    // not read to its end (it may have none), and LineNumber() counts it.
    void ReadLine(std::string& line,
                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
    // The same, appending the line to `out`, which then holds at most
    // `maxBytes` in all; a line too long leaves `out` as it was.
    void AppendLine(std::string& out, std::size_t maxBytes);

    // Makes sure a script file still holds what was read from it, and fails
    // the stream when not: when the file got shorter than it was, when the
    // path names another file, or when any byte it held at the last look is
    // no longer the same, whether or not the reader has reached it yet.
    // Growing at the end is no change, and neither is a file deleted under
    // the reader. A memory stream, a pipe or a device is never checked. One
    // look at the file when nothing changed; the file is read again, to
    // compare, only when that look shows it written to.
    void CheckUnchanged();
    // True when the file holds more than it held when it was opened: someone
    // is appending to it, and the last line may be only partly written.
    bool Grew() const { return checked_ && std::max(largestSize_, offset_) > openedSize_; }
    // For a statement that the end of the input ended, with no terminator:
    // in a file that grew, fails the stream, as its writer may not be done;
    // otherwise nothing. Called after CheckUnchanged.
    void RefuseUnterminated(int firstLine);

    // Fails the stream for a reason its reader found; FailureText says why.
    void Fail(std::string why);

    bool Eof() const { return eof_; }
    bool Failed() const { return failed_; }
    // Why the stream failed, for the log; empty for a plain read error.
    const std::string& FailureText() const { return failure_; }
    // True when a line was longer than its reader allowed.
    bool LineTooLong() const { return lineTooLong_; }
    // True when the line read last ended with CR LF rather than LF alone.
    bool LastLineEndedWithCr() const { return lastCr_; }
    // True when no further line can come: end of file or a failed read.
    bool AtEnd() const { return eof_ || failed_; }
    // How many lines of the input have been read so far; a read at the end
    // that consumes nothing does not count.
    int LineNumber() const { return lineNumber_; }

private:
    bool Refill();
    // Takes what the file holds beyond what was compared so far into the
    // digest; false on a read error.
    bool Extend(std::uint64_t size);
    // Whether the file's first `known_` bytes still give the digest.
    bool StillHolds() const;

    platform::InputFile file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool started_ = false;
    bool eof_ = false;
    bool failed_ = false;
    bool lineTooLong_ = false;
    bool lastCr_ = false;
    std::string failure_;
    std::string openError_;
    int lineNumber_ = 0;

    // What is known of a file on a disk, to tell a change under the reader.
    bool checked_ = false;
    std::string path_;
    platform::InputFile::State seen_;
    std::uint64_t openedSize_ = 0;
    std::uint64_t largestSize_ = 0;
    std::uint64_t offset_ = 0; // bytes taken from the file so far
    // The digest of the file's first known_ bytes as they were at the last
    // look, or as read past it.
    ContentHash digest_;
    std::uint64_t known_ = 0;
};

} // namespace script
