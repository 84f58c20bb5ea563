// Whole reads and writes on a file descriptor (a C runtime descriptor on
// Windows), repeated across interrupted calls and short transfers.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Writes every byte of `data`. A peer that has gone yields an error, never a
// signal that ends this process. False when the write failed.
bool WriteAll(int fd, std::string_view data);

// Reads up to `size` bytes: the count read, 0 at the end of the stream, -1 on
// an error.
long ReadSome(int fd, char* buffer, std::size_t size);

// Waits up to `timeoutMs` milliseconds for `fd` to have something for
// ReadSome: bytes, its end, or an error. False when it stayed quiet.
bool WaitReadable(int fd, int timeoutMs);

// Reads exactly `size` bytes; false when the stream ended or failed first.
bool ReadExactly(int fd, char* buffer, std::size_t size);

// The text of the last error of this module's calls or of Subprocess.
const char* LastErrorText();

} // namespace platform
