// Holds back the signals that end a program from the terminal or a service
// manager (interrupt, termination, hang-up) for as long as the object lives,
// on the calling thread. A signal that arrives meanwhile takes effect as soon
// as the object goes away. For work that must never be left half done by a
// kill that could have waited, such as rewriting a configuration file.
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
