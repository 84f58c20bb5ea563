/*
 * Starts a child process with its standard streams redirected to files in the work folder, then
 * waits on its process handle and reads the files back. Since these are files and not pipes, a
 * child that writes a lot does not block waiting for a reader. The constructor launches, Finish
 * collects, and the destructor ends a child still running and closes the handle. The file names
 * are fixed, so programs running at once need separate work folders.
 */
#include "support/ProgramRun.h"

#include "support/TempDir.h"

#include <fstream>
#include <stdexcept>
#include <windows.h>

namespace nrv::test {
namespace {

HANDLE OpenInherited(const std::filesystem::path& file, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Sharing for reading and writing lets ErrorSoFar open the error file while the child still
    // holds it.
    HANDLE h = ::CreateFileA(file.string().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + file.string());
    }
    return h;
}

} // namespace

std::string QuoteArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // For example, a"b becomes "a\"b".
        if (c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

StartedProgram::StartedProgram(const std::string& commandLine,
                               const std::filesystem::path& workFolder, const std::string& input)
    : outFile_(workFolder / "program-out.bin"), errFile_(workFolder / "program-err.bin") {
    const auto inFile = workFolder / "program-in.bin";
    {
        // The enclosing block closes this stream, so the input is flushed before the child's
        // handle is opened.
        std::ofstream file(inFile, std::ios::binary | std::ios::trunc);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    HANDLE in = OpenInherited(inFile, false);
    HANDLE out = OpenInherited(outFile_, true);
    HANDLE err = OpenInherited(errFile_, true);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    std::string line = commandLine;
    // Handle inheritance must be on for the child to use the three stream handles; the parent's
    // copies are closed whether or not the start succeeds.
    const bool started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) {
        throw std::runtime_error("cannot start " + commandLine);
    }
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
}

StartedProgram::~StartedProgram() {
    if (process_ == nullptr) {
        return;
    }
    // A zero wait only polls.
    if (!EndsWithin(0)) {
        ::TerminateProcess(process_, 0xFFFFFFFF);
        ::WaitForSingleObject(process_, INFINITE);
    }
    ::CloseHandle(process_);
}

bool StartedProgram::EndsWithin(unsigned long milliseconds) {
    return ::WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
}

std::string StartedProgram::ErrorSoFar() const {
    return ReadFile(errFile_);
}

ProgramResult StartedProgram::Finish() {
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return {code, ReadFile(outFile_), ReadFile(errFile_)};
}

ProgramResult RunProgram(const std::string& commandLine, const std::filesystem::path& workFolder,
                         const std::string& input) {
    // The temporary lives until the result is built, so Finish still has an open process handle.
    return StartedProgram(commandLine, workFolder, input).Finish();
}

} // namespace nrv::test
