#include "support/ProgramRun.h"

#include "support/TempDir.h"

#include <fstream>
#include <stdexcept>
#include <windows.h>

namespace nrv::test {
namespace {

HANDLE OpenInherited(const std::filesystem::path& file, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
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
        if (c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

ProgramResult RunProgram(const std::string& commandLine, const std::filesystem::path& workFolder,
                         const std::string& input) {
    const auto inFile = workFolder / "program-in.bin";
    const auto outFile = workFolder / "program-out.bin";
    const auto errFile = workFolder / "program-err.bin";
    {
        std::ofstream file(inFile, std::ios::binary | std::ios::trunc);
        file.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    HANDLE in = OpenInherited(inFile, false);
    HANDLE out = OpenInherited(outFile, true);
    HANDLE err = OpenInherited(errFile, true);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    std::string line = commandLine;
    const bool started = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) {
        throw std::runtime_error("cannot start " + commandLine);
    }
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return {code, ReadFile(outFile), ReadFile(errFile)};
}

} // namespace nrv::test
