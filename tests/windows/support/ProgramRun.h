// Runs a Windows program of the build the way a script or CI job would: a
// command line, bytes on standard input, and what it wrote on standard output
// and standard error with its exit code.
#pragma once

#include <filesystem>
#include <string>

namespace nrv::test {

struct ProgramResult {
    unsigned long exitCode = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// `commandLine` whole, as CreateProcess takes it (the program quoted when its
// path holds blanks). `workFolder` holds the files of the streams.
ProgramResult RunProgram(const std::string& commandLine, const std::filesystem::path& workFolder,
                         const std::string& input = {});

// `text` quoted as one argument of a command line.
std::string QuoteArgument(const std::string& text);

} // namespace nrv::test
