// Windows has no signals: Ctrl+C and Ctrl+Break reach a console program as
// control events, each on a thread the system starts for it, so the handler
// can be called right there. The first is offered to it; the second, and a
// first it does not take, are left to the default handler, which ends the
// process.
#include "platform/InterruptWatch.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

namespace platform {
namespace {

std::mutex gMutex;
InterruptWatch::Handler* gHandler = nullptr;
std::atomic<int> gSeen{0};
std::atomic<int> gUntakenStatus{-1};

// Files removed before a second event ends the process; the events come on
// threads of their own, so a lock is enough.
std::mutex gRemovalMutex;
std::vector<std::string> gRemovals;

BOOL WINAPI OnControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (gSeen.fetch_add(1) != 0) {
        const std::lock_guard<std::mutex> lock(gRemovalMutex);
        for (const std::string& path : gRemovals) {
            ::DeleteFileA(path.c_str());
        }
        return FALSE;
    }
    const std::lock_guard<std::mutex> lock(gMutex);
    if (gHandler != nullptr && *gHandler &&
        (*gHandler)(event == CTRL_C_EVENT ? "Ctrl+C" : "Ctrl+Break")) {
        return TRUE;
    }
    // Not taken: the default handler ends the process, unless an exit
    // status of its own was asked for.
    if (gUntakenStatus.load() >= 0) {
        ::ExitProcess(static_cast<UINT>(gUntakenStatus.load()));
    }
    return FALSE;
}

} // namespace

struct InterruptWatch::State {
    Handler onFirst;
};

InterruptWatch::InterruptWatch(Handler onFirst, int untakenStatus)
    : state_(std::make_unique<State>()) {
    state_->onFirst = std::move(onFirst);
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        gHandler = &state_->onFirst;
        gSeen.store(0);
        gUntakenStatus.store(untakenStatus);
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

bool InterruptWatch::RemoveOnAbruptEnd(const std::string& path) noexcept {
    const std::lock_guard<std::mutex> lock(gRemovalMutex);
    if (gRemovals.size() >= 4 || path.empty()) {
        return false;
    }
    try {
        gRemovals.push_back(path);
    } catch (...) {
        return false;
    }
    return true;
}

void InterruptWatch::ForgetRemovals() noexcept {
    const std::lock_guard<std::mutex> lock(gRemovalMutex);
    gRemovals.clear();
}

} // namespace platform
