/*
 * Turns a Windows error code into a single line for messages, ending in the number so that a code
 * without a system text can still be looked up.
 */
#include "platform/windows/WinError.h"

namespace platform {

std::string WindowsErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // When the lookup fails, text stays null and length is 0, which leads to the generic wording
    // below.
    std::string result(text != nullptr ? text : "", length);
    if (text != nullptr) {
        ::LocalFree(text);
    }
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    if (result.empty()) {
        result = "Windows error";
    }
    return result + " (error " + std::to_string(code) + ")";
}

} // namespace platform
