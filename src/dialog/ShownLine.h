// How much of a log line the dialog shows, on a row of the list and in the
// box a double-click opens: the echo of a large statement can hold a
// gigabyte, which no one reads on one row and which would take a list many
// seconds and gigabytes to lay out, and a message box of any window system
// has a limit of its own. The copy to the clipboard keeps the whole line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dialog {

inline constexpr std::size_t kShownBytes = 64 * 1024;

// The line itself when it is short enough, else its first kShownBytes and
// its length, made in `scratch`.
inline std::string_view ShownLine(std::string_view line, std::string& scratch) {
    if (line.size() <= kShownBytes) {
        return line;
    }
    scratch = std::string(line.substr(0, kShownBytes)) + " ... (" + std::to_string(line.size()) +
              " bytes in all)";
    return scratch;
}

} // namespace dialog
