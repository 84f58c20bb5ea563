// The prompt reads the console itself (CONIN$), so it works with standard
// input redirected, and turns echo off in the console's input mode.
#include "platform/PasswordPrompt.h"

#include "platform/windows/WinError.h"

#include <windows.h>

namespace platform {
namespace {

// The console's input mode while echo is off, for Ctrl+C or Ctrl+Break
// during the prompt: the console must not be left without echo.
HANDLE gConsoleInput = nullptr;
DWORD gSavedMode = 0;

BOOL WINAPI RestoreOnBreak(DWORD) {
    ::SetConsoleMode(gConsoleInput, gSavedMode);
    return FALSE; // and let the default handler end the program
}

class EchoOff {
public:
    EchoOff(HANDLE input, DWORD saved) {
        gConsoleInput = input;
        gSavedMode = saved;
        ::SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
        const DWORD quiet = (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                            ENABLE_PROCESSED_INPUT;
        ::FlushConsoleInputBuffer(input);
        ::SetConsoleMode(input, quiet);
    }
    ~EchoOff() {
        ::SetConsoleMode(gConsoleInput, gSavedMode);
        ::SetConsoleCtrlHandler(RestoreOnBreak, FALSE);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

UniqueHandle OpenConsole(const char* name) {
    return UniqueHandle(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
}

bool WriteText(HANDLE output, const std::string& text) {
    DWORD written = 0;
    return ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

} // namespace

std::optional<std::string> ReadHiddenLine(const std::string& prompt, std::string& error) {
    UniqueHandle input = OpenConsole("CONIN$");
    UniqueHandle output = OpenConsole("CONOUT$");
    DWORD saved = 0;
    if (!input.IsOpen() || !output.IsOpen() || !::GetConsoleMode(input.Get(), &saved)) {
        error = "no terminal";
        return std::nullopt;
    }
    EchoOff echoOff(input.Get(), saved);
    if (!WriteText(output.Get(), prompt)) {
        error = "cannot write the password prompt to the console";
        return std::nullopt;
    }
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(input.Get(), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        line += c;
    }
    if (got != 1 && line.empty()) {
        error = "cannot read the password from the console";
        return std::nullopt;
    }
    // With echo off the console does not show the line end either.
    WriteText(output.Get(), "\r\n");
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace platform
