// Holds back every signal that can be caught and that comes from outside the
// thread (interrupt, termination, hang-up, SIGQUIT, SIGUSR1, SIGPIPE, timers,
// real-time signals...) for as long as the object lives, on the calling
// thread. A signal that arrives meanwhile takes effect as soon as the object
// goes away. The faults a thread raises on itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS) still go through, and SIGKILL and SIGSTOP cannot
// be held. For work that must never be left half done by a kill that could
// have waited, such as rewriting a configuration file.
// A signal sent to the process goes to any thread that does not hold it
// back: a program that uses this keeps every signal blocked on its other
// threads (as InterruptWatch and HangupWatch do on theirs), so that only the
// thread that takes the hold can take such a signal.
#pragma once

#include <cstddef>

namespace platform {

class SignalHold {
public:
    SignalHold() noexcept;
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    // The thread's signal mask from before, in the system's own form.
    alignas(std::max_align_t) unsigned char saved_[128];
    bool held_ = false;
};

} // namespace platform
