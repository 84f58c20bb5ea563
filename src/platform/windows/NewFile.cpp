/*
 * Creates a file that must not exist yet and returns it as a binary C stream; on failure it
 * returns null with the reason in errno.
 */
#include "platform/NewFile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {
namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

std::FILE* CreateNewFile(const std::string& path) {
    // CREATE_NEW is the exclusive create; the handle is not inheritable.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return nullptr;
    }
    // Once this succeeds the descriptor owns the handle, so the later failure path calls _close
    // alone; closing the handle as well would close it twice.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ::DeleteFileA(path.c_str());
        errno = EIO;
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (file == nullptr) {
        ::_close(fd);
        ::DeleteFileA(path.c_str());
        // Set after the cleanup, since _close can change errno; the null stream then falls through
        // to the return.
        errno = EIO;
    }
    return file;
}

} // namespace platform
