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

// A program left running while the test goes on, its streams in files of
// `workFolder` as for RunProgram. One still running when this is destroyed is
// ended, so a failed test never leaves it behind.
class StartedProgram {
public:
    StartedProgram(const std::string& commandLine, const std::filesystem::path& workFolder,
                   const std::string& input = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Whether it has ended, waiting at most `milliseconds` for it.
    bool EndsWithin(unsigned long milliseconds);
    // What it has written on standard error so far.
    std::string ErrorSoFar() const;
    // Waits for it to end.
    ProgramResult Finish();

private:
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    void* process_ = nullptr;
};

// `text` quoted as one argument of a command line.
std::string QuoteArgument(const std::string& text);

} // namespace nrv::test
