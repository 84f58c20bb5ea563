#include "platform/ProcessGuard.h"

#include <csignal>
#include <sys/prctl.h>

namespace platform {

bool KeepMemoryPrivate() noexcept {
    // A process that is not dumpable leaves no core file and refuses
    // ptrace from processes without CAP_SYS_PTRACE; its /proc entries that
    // show memory become root's.
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

void TakeBrokenPipeAsWriteError() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace platform
