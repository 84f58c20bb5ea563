// Holds back the signals that end a program from the terminal or a service
// manager (interrupt, termination, hang-up) for as long as the object lives,
// on the calling thread. A signal that arrives meanwhile takes effect as soon
// as the object goes away. For work that must never be left half done by a
// kill that could have waited, such as rewriting a configuration file.
// A signal sent to the process goes to any thread that does not hold it
// back: a program that uses this keeps the three blocked on its other
// threads, or handles them.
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
