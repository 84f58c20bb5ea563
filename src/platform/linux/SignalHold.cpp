#include "platform/SignalHold.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <pthread.h>

namespace platform {

SignalHold::SignalHold() noexcept {
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t held;
    sigfillset(&held);
    // The signals a thread raises on itself for a fault of its own: blocked,
    // they would end the process all the same, or hang it.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&held, fault);
    }
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &held, &before) == 0) {
        std::memcpy(saved_, &before, sizeof before);
        held_ = true;
    }
}

SignalHold::~SignalHold() {
    if (held_) {
        // Any signal that came meanwhile is delivered here.
        sigset_t before;
        std::memcpy(&before, saved_, sizeof before);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

} // namespace platform
