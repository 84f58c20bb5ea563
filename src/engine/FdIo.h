// Whole reads and writes on a descriptor, repeated across interrupted calls
// and short transfers.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// Writes every byte of `data`. On a socket a peer that has gone yields EPIPE
// instead of SIGPIPE, so a closed engine cannot end the process that talks to
// it. False with errno set when the write failed.
bool WriteAll(int fd, std::string_view data);

// Reads up to `size` bytes: the count read, 0 at the end of the stream, -1
// with errno set on an error.
long ReadSome(int fd, char* buffer, std::size_t size);

// Reads exactly `size` bytes; false when the stream ended or failed first.
bool ReadExactly(int fd, char* buffer, std::size_t size);

} // namespace engine
