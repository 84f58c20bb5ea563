// A line typed at the terminal (the console on Windows) with echo off, for a
// password. The prompt and the input use the terminal itself, never the
// redirected standard streams.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The typed line without its line end; none with `error` set when there is no
// terminal to ask at or it cannot be read. Echo is back on when this returns,
// and also when the program is interrupted during the prompt.
std::optional<std::string> ReadHiddenLine(const std::string& prompt, std::string& error);

} // namespace platform
