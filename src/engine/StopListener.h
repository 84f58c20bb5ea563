// The dialog's request that a run stop: after the run's request the dialog
// keeps the engine's standard input open, and one stop byte on it asks the
// engine to cancel the statement under way and start no other.
#pragma once

#include <functional>
#include <memory>

namespace engine {

inline constexpr char kStopByte = 'S';

class StopListener {
public:
    // Reads `fd` on a thread of its own and calls `onStop` there once the
    // stop byte arrives. The end of the stream, or an error, ends the
    // listening. `fd` stays the caller's.
    StopListener(int fd, std::function<void()> onStop);
    // Once this returns `onStop` is never called. The thread may still wait
    // on its last read; it ends with that read and touches nothing else.
    ~StopListener();
    StopListener(const StopListener&) = delete;
    StopListener& operator=(const StopListener&) = delete;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace engine
