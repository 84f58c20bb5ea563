// The standard streams of the programs: binary output, and standard output
// set aside for the engine's records.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// What ends a line of text on this system's standard output, and how a user
// interrupts a console program, as its messages name it.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kInterruptNames = "Ctrl+C or Ctrl+Break";
#else
inline constexpr std::string_view kLineEnd = "\n";
inline constexpr std::string_view kInterruptNames = "SIGINT or SIGTERM";
#endif

// Bytes written to and read from `stream` pass unchanged: no line-end
// translation and no end of file at a Ctrl-Z byte; on Windows an output
// stream is also fully buffered, so a caller flushes what must show at once.
// Nothing to do on Linux.
void SetBinaryMode(std::FILE* stream);

// Moves standard output to a new descriptor, given in `recordFd`, that no
// child process inherits, and points standard output at standard error, so
// that whatever a library prints cannot mix into the records. Standard input
// and the records are binary. False with `error` set when that fails.
bool SetAsideStandardOutput(int& recordFd, std::string& error);

// True when `path` names what standard input reads from: "-", the file it was
// redirected from, or on Linux /dev/stdin and the pipe or terminal behind it,
// on Windows the console input (CONIN$) when standard input is the console.
// False when either cannot be told.
bool IsStandardInput(const std::string& path);

} // namespace platform
