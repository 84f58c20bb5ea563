#include "cli/StdoutLog.h"

#include "platform/StandardStreams.h"

namespace cli {

void StdoutLog::AppendLine(std::string_view text) {
    // The line itself goes out byte for byte, whatever line ends it holds;
    // only the end of each log line follows the system's convention.
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fwrite(platform::kLineEnd.data(), 1, platform::kLineEnd.size(), out_);
}

} // namespace cli
