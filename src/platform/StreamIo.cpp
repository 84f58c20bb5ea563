// What both systems share over their ReadSome: a read of an exact length, and
// the error text (both report through errno).
#include "platform/StreamIo.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool ReadExactly(int fd, char* buffer, std::size_t size) {
    while (size > 0) {
        const long got = ReadSome(fd, buffer, size);
        if (got <= 0) {
            return false;
        }
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

const char* LastErrorText() {
    return std::strerror(errno);
}

} // namespace platform
