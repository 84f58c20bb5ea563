// The script file as a stream of lines. A line ends at a line feed; a carriage
// return right before it belongs to the line end, so CR LF and LF files read
// alike. Lines have no length limit other than memory.
#pragma once

#include "platform/InputFile.h"

#include <cstddef>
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
    // False when it cannot be opened (or is a folder); platform::LastErrorText
    // then says why.
    bool Open(const std::string& path);
    // A stream over bytes held in memory (the tests and the fuzz target).
    static ScriptStream FromBytes(std::string_view bytes);
    ScriptStream(ScriptStream&& other) noexcept;

    void Close() noexcept;

    // Replaces `line` with the next line. A read that meets the end of the
    // data sets end of file; once the data is exhausted, a read yields an
    // empty line. After a read error the stream is failed and yields only
    // empty lines.
    void ReadLine(std::string& line);

    bool Eof() const { return eof_; }
    bool Failed() const { return failed_; }
    // True when no further line can come: end of file or a failed read.
    bool AtEnd() const { return eof_ || failed_; }
    // How many lines of the input have been read so far; a read at the end
    // that consumes nothing does not count.
    int LineNumber() const { return lineNumber_; }

private:
    bool Refill();

    platform::InputFile file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool started_ = false;
    bool eof_ = false;
    bool failed_ = false;
    int lineNumber_ = 0;
};

} // namespace script
