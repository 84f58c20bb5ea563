// The log of a headless run on standard output. A log line goes out byte for
// byte, followed by one line end (LF on Linux, CR LF on Windows; the stream is
// binary, so a CR LF inside a line stays as it is). Each line feed inside a
// log line (a statement of several lines, a driver message of several lines)
// is followed by "| ", so a reader of the stream can tell where each log line
// ends: an output line that begins with "| " continues the log line above it,
// the line feed before it included; one that begins with "\" holds a log
// line that itself began with "|" or "\" (the "\" is not part of it); every
// other line is a log line of its own.
//
// Writes are checked: the first one that fails is reported, once, and
// nothing more is written.
#pragma once

#include "script/OutputLog.h"

#include <cstdio>
#include <functional>
#include <string_view>

namespace cli {

class StdoutLog : public script::OutputLog {
public:
    // `onFailure` gets the errno of the first write that fails.
    explicit StdoutLog(std::FILE* out, std::function<void(int error)> onFailure = {})
        : out_(out), onFailure_(std::move(onFailure)) {}
    void Clear() override {}
    void AppendLine(std::string_view text) override;
    // Writes out what is buffered; false once any write has failed.
    bool Flush();
    // The errno of the first failed write; 0 while none has failed.
    int Error() const { return error_; }

private:
    void Put(std::string_view bytes);
    void Fail();

    std::FILE* out_;
    std::function<void(int error)> onFailure_;
    int error_ = 0;
};

} // namespace cli
