// Reading through the system's file calls, not the C runtime's, so no text
// mode can turn CR LF into LF or stop the file at a Ctrl-Z byte.
#include "platform/InputFile.h"

#include "platform/windows/FileIndex.h"
#include "platform/windows/WinError.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace platform {
namespace {
constexpr std::intptr_t kClosed = 0;

HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}
} // namespace

InputFile::InputFile() noexcept : handle_(kClosed) {}

InputFile::~InputFile() {
    Close();
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), volume_(other.volume_), id_(other.id_),
      folder_(std::move(other.folder_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kClosed);
        volume_ = other.volume_;
        id_ = other.id_;
        folder_ = std::move(other.folder_);
    }
    return *this;
}

bool InputFile::Open(const std::string& path, std::string& why) {
    Close();
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; the handle
    // is not inheritable. The system's file calls leave errno as it was: the
    // reason is the thread's last Windows error.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (path == kStandardInputName) {
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        if (input == nullptr || input == INVALID_HANDLE_VALUE ||
            !::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &file, 0, FALSE,
                               DUPLICATE_SAME_ACCESS)) {
            file = INVALID_HANDLE_VALUE;
        }
    } else {
        file = ::CreateFileA(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        why = WindowsErrorText(::GetLastError());
        return false;
    }
    if (::GetFileType(file) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
        why = WindowsErrorText(::GetLastError());
        ::CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    id_ = FileIndex(file);
    folder_ = {};
    return true;
}

bool InputFile::IsOpen() const noexcept {
    return handle_ != kClosed;
}

void InputFile::Close() noexcept {
    if (handle_ != kClosed) {
        ::CloseHandle(AsHandle(handle_));
        handle_ = kClosed;
    }
}

long InputFile::Read(char* buffer, std::size_t size) {
    if (handle_ == kClosed) {
        return -1;
    }
    DWORD got = 0;
    const auto count = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(AsHandle(handle_), buffer, count, &got, nullptr)) {
        // The writing end of a pipe given as the script has gone: its end.
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<long>(got);
}

} // namespace platform
