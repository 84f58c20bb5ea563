// The signal handler only counts and, for the first interrupt, writes the
// signal's number to a pipe; a thread of the watch's own reads it and calls
// the handler there. The handler is a real one rather than a signal blocked
// everywhere and read from a signalfd, so that a thread holding the
// interrupts back (SignalHold, around the rewrite of a configuration file)
// delays even the second one until it lets them through.
#include "platform/InterruptWatch.h"

#include "platform/linux/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Every signal whose default is to end the process, but those raised for a
// fault of the thread itself, SIGABRT (abort) and SIGPIPE, which the log's
// writes turn into an error of their own; and the real-time signals.
constexpr int kWatched[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGSTKFLT};
constexpr int kMaxWatched = 64;

// The handler's state: one watch at a time per process.
std::atomic<int> gSeen{0};
std::atomic<int> gPipe{-1};
std::atomic<int> gUntakenStatus{-1};

extern "C" void ExitWithStatus(int) {
    _exit(gUntakenStatus.load());
}

// Files the handler removes before the process ends at once: written before
// the count that makes them visible to it, which only ever reads them.
constexpr int kMaxRemovals = 4;
char gRemovals[kMaxRemovals][4096];
std::atomic<int> gRemovalCount{0};

void RemoveNamedFiles() noexcept {
    const int count = gRemovalCount.load();
    for (int i = 0; i < count; ++i) {
        unlink(gRemovals[i]);
    }
}

extern "C" void OnInterrupt(int signal) {
    if (gSeen.fetch_add(1) == 0) {
        const int saved = errno;
        const unsigned char number = static_cast<unsigned char>(signal);
        (void)!write(gPipe.load(), &number, 1);
        errno = saved;
        return;
    }
    // The second one: its default action, the end of the process, as soon
    // as this handler returns.
    RemoveNamedFiles();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

std::string SignalName(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? "SIG" + std::string(name) : "signal " + std::to_string(signal);
}

} // namespace

struct InterruptWatch::State {
    Handler onFirst;
    UniqueFd readEnd;
    UniqueFd writeEnd;
    UniqueFd stop;
    std::thread thread;
    struct Former {
        int signal;
        struct sigaction action;
    };
    Former former[kMaxWatched]{};
    int installed = 0;

    void Install(int signal) {
        struct sigaction current {};
        // A shell starts background jobs with SIGINT ignored; they must not
        // begin to take it now.
        if (installed >= kMaxWatched || sigaction(signal, nullptr, &current) != 0 ||
            current.sa_handler == SIG_IGN) {
            return;
        }
        struct sigaction watch {};
        watch.sa_handler = OnInterrupt;
        sigemptyset(&watch.sa_mask);
        // Calls the program is in go on rather than fail with EINTR.
        watch.sa_flags = SA_RESTART;
        auto& slot = former[installed];
        if (sigaction(signal, &watch, &slot.action) == 0) {
            slot.signal = signal;
            ++installed;
        }
    }

    void Watch() {
        // Interrupts go to the threads of the program, never to this one.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            pollfd fds[2] = {{readEnd.Get(), POLLIN, 0}, {stop.Get(), POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                return;
            }
            unsigned char number = 0;
            if (read(readEnd.Get(), &number, 1) == 1 && !(onFirst && onFirst(SignalName(number)))) {
                // Not taken: the signal's default action (or the exit
                // status asked for), which goes to a thread of the program
                // (this one holds every signal back), so a SignalHold there
                // still defers it.
                struct sigaction fallback {};
                fallback.sa_handler = gUntakenStatus.load() >= 0 ? ExitWithStatus : SIG_DFL;
                sigemptyset(&fallback.sa_mask);
                sigaction(number, &fallback, nullptr);
                kill(getpid(), number);
            }
        }
    }
};

InterruptWatch::InterruptWatch(Handler onFirst, int untakenStatus)
    : state_(std::make_unique<State>()) {
    state_->onFirst = std::move(onFirst);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        state_.reset();
        return;
    }
    state_->readEnd.Reset(ends[0]);
    state_->writeEnd.Reset(ends[1]);
    state_->stop.Reset(eventfd(0, EFD_CLOEXEC));
    if (!state_->stop.IsOpen()) {
        state_.reset();
        return;
    }
    gSeen.store(0);
    gPipe.store(state_->writeEnd.Get());
    gUntakenStatus.store(untakenStatus);
    state_->thread = std::thread([state = state_.get()] { state->Watch(); });
    for (int signal : kWatched) {
        state_->Install(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        state_->Install(signal);
    }
}

InterruptWatch::~InterruptWatch() {
    if (!state_) {
        return;
    }
    for (int i = 0; i < state_->installed; ++i) {
        sigaction(state_->former[i].signal, &state_->former[i].action, nullptr);
    }
    const std::uint64_t one = 1;
    (void)!write(state_->stop.Get(), &one, sizeof one);
    state_->thread.join();
    gPipe.store(-1);
}

bool InterruptWatch::Active() const noexcept {
    return state_ != nullptr;
}

bool InterruptWatch::RemoveOnAbruptEnd(const std::string& path) noexcept {
    const int count = gRemovalCount.load();
    if (count >= kMaxRemovals || path.empty() || path.size() >= sizeof gRemovals[0]) {
        return false;
    }
    std::memcpy(gRemovals[count], path.c_str(), path.size() + 1);
    gRemovalCount.store(count + 1);
    return true;
}

void InterruptWatch::ForgetRemovals() noexcept {
    gRemovalCount.store(0);
}

} // namespace platform
