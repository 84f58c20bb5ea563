// A file opened for reading bytes exactly as they are stored, without denying
// other programs any access, and never inherited by a child process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class InputFile {
public:
    InputFile() noexcept;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when `path` cannot be opened or is a folder; LastErrorText
    // (StreamIo.h) then gives the system's reason.
    bool Open(const std::string& path);
    bool IsOpen() const noexcept;
    void Close() noexcept;

    // Reads up to `size` bytes: the count, 0 at the end of the file, -1 on an
    // error.
    long Read(char* buffer, std::size_t size);

private:
    // A descriptor on Linux, a HANDLE on Windows.
    std::intptr_t handle_;
};

} // namespace platform
