// Windows keeps a process's memory from other users' processes by the
// process's security descriptor already, and has no SIGPIPE: a write to a
// pipe whose reader has gone fails with an error of its own.
#include "platform/ProcessGuard.h"

#include <windows.h>

namespace platform {

bool KeepMemoryPrivate() noexcept {
    // No crash dialog that would hold the process, and its memory, open.
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    return true;
}

void TakeBrokenPipeAsWriteError() noexcept {}

} // namespace platform
