// The interrupts are blocked and read from a signalfd by a thread of the
// watch's own, so nothing of the program runs in a signal handler.
#include "platform/InterruptWatch.h"

#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

namespace platform {

struct InterruptWatch::State {
    Handler onFirst;
    sigset_t watched{};
    sigset_t formerMask{};
    UniqueFd signals;
    UniqueFd stop;
    std::thread thread;

    void Watch();
};

namespace {

[[noreturn]] void DieBy(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);
}

std::string SignalName(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? "SIG" + std::string(name) : "signal " + std::to_string(signal);
}

} // namespace

void InterruptWatch::State::Watch() {
    bool seen = false;
    for (;;) {
        pollfd fds[2] = {{signals.Get(), POLLIN, 0}, {stop.Get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo info{};
        if (read(signals.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            continue;
        }
        const int signal = static_cast<int>(info.ssi_signo);
        if (seen) {
            DieBy(signal);
        }
        seen = true;
        if (onFirst) {
            onFirst(SignalName(signal));
        }
    }
}

InterruptWatch::InterruptWatch(Handler onFirst) : state_(std::make_unique<State>()) {
    state_->onFirst = std::move(onFirst);
    sigemptyset(&state_->watched);
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        // A shell starts background jobs with SIGINT ignored; they must not
        // begin to take it now.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&state_->watched, signal);
        }
    }
    pthread_sigmask(SIG_BLOCK, &state_->watched, &state_->formerMask);
    state_->signals.Reset(signalfd(-1, &state_->watched, SFD_CLOEXEC));
    state_->stop.Reset(eventfd(0, EFD_CLOEXEC));
    if (!state_->signals.IsOpen() || !state_->stop.IsOpen()) {
        pthread_sigmask(SIG_SETMASK, &state_->formerMask, nullptr);
        state_.reset();
        return;
    }
    state_->thread = std::thread([state = state_.get()] { state->Watch(); });
}

InterruptWatch::~InterruptWatch() {
    if (!state_) {
        return;
    }
    const std::uint64_t one = 1;
    (void)!write(state_->stop.Get(), &one, sizeof one);
    state_->thread.join();
    // An interrupt that came after the first and was not read yet is
    // delivered now, with its former handling.
    pthread_sigmask(SIG_SETMASK, &state_->formerMask, nullptr);
}

bool InterruptWatch::Active() const noexcept {
    return state_ != nullptr;
}

} // namespace platform
