// What the system tells of an open input file, so that a reader can see the
// file change under it: which file it is, its size and its write times.
#include "platform/InputFile.h"

#include <algorithm>
#include <windows.h>

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

std::uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

bool InputFile::GetState(State& state) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsOpen() || !::GetFileInformationByHandle(AsHandle(handle_), &info)) {
        return false;
    }
    state.regular = ::GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK;
    state.volume = info.dwVolumeSerialNumber;
    state.id = Join(info.nFileIndexHigh, info.nFileIndexLow);
    state.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    state.written = static_cast<std::int64_t>(
        Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    FILE_BASIC_INFO basic{};
    state.changed =
        ::GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic)
            ? basic.ChangeTime.QuadPart
            : state.written;
    return true;
}

bool InputFile::StillAt(const std::string& path) const {
    // Opened for no access at all: only to learn which file the path names.
    HANDLE named =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION open{};
    BY_HANDLE_FILE_INFORMATION there{};
    bool same = true;
    if (IsOpen() && ::GetFileInformationByHandle(AsHandle(handle_), &open) &&
        ::GetFileInformationByHandle(named, &there)) {
        same = open.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
               open.nFileIndexHigh == there.nFileIndexHigh &&
               open.nFileIndexLow == there.nFileIndexLow;
    }
    ::CloseHandle(named);
    return same;
}

long InputFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (!IsOpen()) {
        return -1;
    }
    // A read at an offset on a handle opened for plain reads moves its file
    // pointer: it is put back for the next Read.
    const LARGE_INTEGER zero{};
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(AsHandle(handle_), zero, &here, FILE_CURRENT)) {
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto count = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    long result = -1;
    if (::ReadFile(AsHandle(handle_), buffer, count, &got, &at)) {
        result = static_cast<long>(got);
    } else {
        result = ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    ::SetFilePointerEx(AsHandle(handle_), here, nullptr, FILE_BEGIN);
    return result;
}

} // namespace platform
