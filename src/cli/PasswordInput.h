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

// True when `path` names what standard input is (/dev/stdin, the pipe or the
// file it was redirected from): a script there cannot share it with the
// password line.
bool IsStandardInput(const std::string& path);

} // namespace cli
