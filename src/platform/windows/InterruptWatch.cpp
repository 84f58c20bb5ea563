// Windows has no signals: Ctrl+C and Ctrl+Break reach a console program as
// control events, each on a thread the system starts for it, so the handler
// can be called right there. The first is offered to it; the second, and a
// first it does not take, are left to the default handler, which ends the
// process.
#include "platform/InterruptWatch.h"

#include <atomic>
#include <mutex>
#include <windows.h>

namespace platform {
namespace {

std::mutex gMutex;
InterruptWatch::Handler* gHandler = nullptr;
std::atomic<int> gSeen{0};

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (gSeen.fetch_add(1) != 0) {
        return FALSE;
    }
    const std::lock_guard<std::mutex> lock(gMutex);
    // Not taken: the default handler ends the process.
    return gHandler != nullptr && *gHandler &&
                   (*gHandler)(event == CTRL_C_EVENT ? "Ctrl+C" : "Ctrl+Break")
               ? TRUE
               : FALSE;
}

} // namespace

struct InterruptWatch::State {
    Handler onFirst;
};

InterruptWatch::InterruptWatch(Handler onFirst) : state_(std::make_unique<State>()) {
    state_->onFirst = std::move(onFirst);
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        gHandler = &state_->onFirst;
        gSeen.store(0);
    }
    if (!::SetConsoleCtrlHandler(OnControl, TRUE)) {
        const std::lock_guard<std::mutex> lock(gMutex);
        gHandler = nullptr;
        state_.reset();
    }
}

InterruptWatch::~InterruptWatch() {
    if (!state_) {
        return;
    }
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    const std::lock_guard<std::mutex> lock(gMutex);
    gHandler = nullptr;
}

bool InterruptWatch::Active() const noexcept {
    return state_ != nullptr;
}

} // namespace platform
