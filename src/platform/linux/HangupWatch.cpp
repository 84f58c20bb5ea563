#include "platform/HangupWatch.h"

#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform {

struct HangupWatch::State {
    int fd = -1;
    std::function<void()> onHangup;
    UniqueFd stop;
    std::thread thread;

    void Watch() {
        // Signals go to the threads of the program, never to this one: a
        // thread that holds them back (SignalHold) must be able to.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            // No event asked for on `fd`: a stream the peer has only shut
            // for writing reads as always readable, and only a peer that
            // has closed its end shows as POLLHUP.
            pollfd fds[2] = {{fd, 0, 0}, {stop.Get(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & POLLNVAL) != 0) {
                return;
            }
            if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
                if (onHangup) {
                    onHangup();
                }
                return;
            }
        }
    }
};

HangupWatch::HangupWatch(int fd, std::function<void()> onHangup)
    : state_(std::make_unique<State>()) {
    state_->fd = fd;
    state_->onHangup = std::move(onHangup);
    state_->stop.Reset(eventfd(0, EFD_CLOEXEC));
    if (!state_->stop.IsOpen()) {
        state_.reset();
        return;
    }
    state_->thread = std::thread([state = state_.get()] { state->Watch(); });
}

HangupWatch::~HangupWatch() {
    if (!state_) {
        return;
    }
    const std::uint64_t one = 1;
    (void)!write(state_->stop.Get(), &one, sizeof one);
    state_->thread.join();
}

} // namespace platform
