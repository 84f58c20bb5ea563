#include "engine/StopListener.h"

#include "platform/StreamIo.h"

#include <mutex>
#include <thread>

namespace engine {

struct StopListener::State {
    std::mutex mutex;
    std::function<void()> onStop;
    bool listening = true;

    // False once the listener is gone: the read that then returns must not
    // be followed by another, since the descriptor may meanwhile stand for
    // another file.
    bool Listening() {
        const std::lock_guard lock(mutex);
        return listening;
    }
};

StopListener::StopListener(int fd, std::function<void()> onStop)
    : state_(std::make_shared<State>()) {
    state_->onStop = std::move(onStop);
    // Detached: a read on a pipe cannot be broken off from outside on every
    // system, and the engine ends soon after its run in any case.
    std::thread([state = state_, fd] {
        char byte = 0;
        while (platform::ReadSome(fd, &byte, 1) == 1 && state->Listening()) {
            if (byte != kStopByte) {
                continue;
            }
            const std::lock_guard lock(state->mutex);
            if (state->listening && state->onStop) {
                state->onStop();
            }
            return;
        }
    }).detach();
}

StopListener::~StopListener() {
    const std::lock_guard lock(state_->mutex);
    state_->listening = false;
    state_->onStop = nullptr;
}

} // namespace engine
