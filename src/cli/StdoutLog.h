// The log of a headless run: every line goes to standard output as the log
// holds it, followed by one line end (LF on Linux, CR LF on Windows). The
// stream must be binary, so that a CR LF inside a line stays as it is.
#pragma once

#include "script/OutputLog.h"

#include <cstdio>

namespace cli {

class StdoutLog : public script::OutputLog {
public:
    explicit StdoutLog(std::FILE* out) : out_(out) {}
    void Clear() override {}
    void AppendLine(std::string_view text) override;
    void Flush() { std::fflush(out_); }

private:
    std::FILE* out_;
};

} // namespace cli
