// The SQL Server password of a headless run: one line of standard input, or
// typed at the terminal with echo off. It never comes from the command line or
// the environment, and is never written anywhere.
#pragma once

#include <optional>
#include <string>

namespace cli {

// The password for `user`, or nothing with `error` set when none could be
// read (no line on standard input, or no terminal to ask at).
std::optional<std::string> ReadPassword(const std::string& user, bool fromStdin,
                                        std::string& error);

} // namespace cli
