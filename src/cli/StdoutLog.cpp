#include "cli/StdoutLog.h"

namespace cli {

void StdoutLog::AppendLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
}

} // namespace cli
