// Windows has no signals: Ctrl+C and Ctrl+Break reach a console program as
// control events, on a thread of their own. While any hold lives, they are
// only noted; the last hold to go away ends the program the way the default
// handler would have. A console closing or the session ending cannot be held
// back (the system ends the process soon after anyway).
#include "platform/SignalHold.h"

#include <atomic>
#include <mutex>
#include <windows.h>

namespace platform {
namespace {

std::mutex gMutex;
int gHolds = 0;
std::atomic<bool> gPending{false};

BOOL WINAPI HoldBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolds == 0) {
        return FALSE;
    }
    gPending = true;
    return TRUE;
}

} // namespace

SignalHold::SignalHold() noexcept {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolds++ == 0) {
        ::SetConsoleCtrlHandler(HoldBreak, TRUE);
    }
    held_ = true;
}

SignalHold::~SignalHold() {
    bool endNow = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (held_ && --gHolds == 0) {
            ::SetConsoleCtrlHandler(HoldBreak, FALSE);
            endNow = gPending.exchange(false);
        }
    }
    if (endNow) {
        // What the default handler does with Ctrl+C.
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }
}

} // namespace platform
