// Turns an interrupt (Ctrl-C, SIGINT; SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 and
// every other signal that can be caught and that would end the program, but
// those a thread raises on itself for a fault and SIGPIPE, which a write
// reports as its error) into a request that the program can act on at
// leisure, and a second interrupt into the end of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class InterruptWatch {
public:
    // Gets the signal's name ("SIGINT", "SIGTERM"); true when the program
    // takes the interrupt, false to leave it the effect it would have had
    // without the watch, the end of the process.
    using Handler = std::function<bool(std::string_view signalName)>;

    // From now on the first interrupt calls `onFirst` once, on a thread of
    // the watch's own rather than in a signal handler, so the handler may
    // take locks and call a library. A second interrupt, or a first that the
    // handler does not take, ends the process at once, killed by that
    // signal, unless the thread it reaches holds it back (SignalHold): then
    // as soon as that lets it through. An interrupt
    // this process was started to ignore stays ignored. One watch at a time
    // per process.
    // With `untakenStatus` 0 or more, a first interrupt that the handler
    // does not take ends the process with that exit status instead (still
    // only once a SignalHold lets it through).
    explicit InterruptWatch(Handler onFirst, int untakenStatus = -1);
    // Gives interrupts their former handling back.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // False when the system gave no way to watch; interrupts then keep
    // their former handling.
    bool Active() const noexcept;

    // Names a temporary file that an interrupt ending the process at once
    // (the second) removes first, so that it is not left behind half written.
    // Up to four at a time, paths of up to 4,095 bytes; false when it cannot
    // be taken. ForgetRemovals drops them all, once the files are done with.
    static bool RemoveOnAbruptEnd(const std::string& path) noexcept;
    static void ForgetRemovals() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
