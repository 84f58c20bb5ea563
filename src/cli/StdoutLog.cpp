#include "cli/StdoutLog.h"

#include "platform/StandardStreams.h"

#include <cerrno>

namespace cli {

void StdoutLog::Fail() {
    if (error_ != 0) {
        return;
    }
    error_ = errno != 0 ? errno : EIO;
    if (onFailure_) {
        onFailure_(error_);
    }
}

void StdoutLog::Put(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
        Fail();
    }
}

void StdoutLog::AppendLine(std::string_view text) {
    if (!text.empty() && (text.front() == '|' || text.front() == '\\')) {
        Put("\\");
    }
    // The line's own bytes, its CR LF and LF included, go out unchanged; a
    // mark after each of its line feeds says that the log line goes on.
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
        Put(text.substr(0, lf + 1));
        Put("| ");
        text.remove_prefix(lf + 1);
    }
    Put(text);
    Put(platform::kLineEnd);
}

bool StdoutLog::Flush() {
    if (error_ == 0) {
        errno = 0;
        if (std::fflush(out_) != 0 || std::ferror(out_)) {
            Fail();
        }
    }
    return error_ == 0;
}

} // namespace cli
