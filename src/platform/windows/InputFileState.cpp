// What the system tells of an open input file, so that a reader can see the
// file change under it: its size and times from the calls that answer at
// once, and whether its path still names it, asked again only when the
// folder that holds it has changed.
#include "platform/InputFile.h"
#include "platform/windows/FileIndex.h"

#include <algorithm>
#include <windows.h>
#include <winternl.h>

namespace platform {
namespace {

HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// A write moves a file's times to the system clock's reading, in the file
// system's step: well under a second, or two seconds on FAT, whose times
// show no finer part.
bool Settled(std::int64_t latest) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::int64_t step = latest % 10'000'000 == 0 ? 20'000'000 : 500'000;
    return Ticks(now) - latest > step;
}

std::string FolderOf(const std::string& path) {
    const auto at = path.find_last_of("\\/");
    if (at == std::string::npos) {
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
    }
    // A root keeps its separator: "C:\", "\".
    const bool root = at == 0 || (at == 2 && path[1] == ':');
    return path.substr(0, root ? at + 1 : at);
}

// The size and times of an open file, from the calls that answer at once.
bool HandleState(HANDLE file, InputFile::State& state) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
        return false;
    }
    state.regular = !standard.Directory;
    state.size = static_cast<std::uint64_t>(std::max<LONGLONG>(standard.EndOfFile.QuadPart, 0));
    state.written = basic.LastWriteTime.QuadPart;
    state.changed = basic.ChangeTime.QuadPart != 0 ? basic.ChangeTime.QuadPart : state.written;
    state.settled = Settled(std::max(state.written, state.changed));
    return true;
}

using QueryInformationFile = LONG(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG kFileInternalInformation = 6;

} // namespace

std::uint64_t FileIndex(HANDLE file) {
    static const auto query = reinterpret_cast<QueryInformationFile>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    LARGE_INTEGER index{};
    IO_STATUS_BLOCK status{};
    if (query == nullptr ||
        query(file, &status, &index, sizeof index, kFileInternalInformation) < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(index.QuadPart);
}

bool InputFile::GetState(State& state) const {
    if (!IsOpen() || !HandleState(AsHandle(handle_), state)) {
        return false;
    }
    state.regular = state.regular && ::GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK;
    return true;
}

bool InputFile::Look(const std::string& path, State& state, PathNames& names) {
    // What kind of file it is was known at the open; what it holds is asked.
    if (!IsOpen() || !HandleState(AsHandle(handle_), state)) {
        return false;
    }
    // A rename over the path, or a deletion, changes the folder's time.
    // The folder is looked at before the path, so that one between the two
    // looks shows next time.
    const std::string folder = FolderOf(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool known = ::GetFileAttributesExA(folder.c_str(), GetFileExInfoStandard, &data);
    const std::int64_t written = known ? Ticks(data.ftLastWriteTime) : 0;
    if (known && folder_.settled && folder == folder_.path && written == folder_.written) {
        names = PathNames::ThisFile;
        return true;
    }
    // Opened for no access at all: only to learn which file the path names.
    HANDLE named =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        names = PathNames::Nothing;
    } else {
        const std::uint64_t there = FileIndex(named);
        names = there == id_ ? PathNames::ThisFile : PathNames::AnotherFile;
        ::CloseHandle(named);
    }
    folder_ = {folder, written, known && Settled(written)};
    return true;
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
