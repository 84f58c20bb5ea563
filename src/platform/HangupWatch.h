// Notices that the process at the other end of a connected stream has gone,
// while this process is busy with something else.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class HangupWatch {
public:
    // Calls `onHangup` once, on a thread of the watch's own, when the peer
    // of the connected socket `fd` has closed its end entirely; a peer that
    // only shut its end for writing is still there. `fd` stays the caller's
    // and must stay open while the watch lives.
    HangupWatch(int fd, std::function<void()> onHangup);
    ~HangupWatch();
    HangupWatch(const HangupWatch&) = delete;
    HangupWatch& operator=(const HangupWatch&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
