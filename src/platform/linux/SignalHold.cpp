#include "platform/SignalHold.h"

#include <csignal>
#include <cstring>
#include <pthread.h>

namespace platform {

SignalHold::SignalHold() noexcept {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &held, &before) == 0) {
        std::memcpy(saved_, &before, sizeof before);
        held_ = true;
    }
}

SignalHold::~SignalHold() {
    if (held_) {
        // Any of the three that came meanwhile is delivered here.
        sigset_t before;
        std::memcpy(&before, saved_, sizeof before);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

} // namespace platform
