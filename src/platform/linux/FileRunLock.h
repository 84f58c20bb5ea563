// RunLock as a write lock on a whole lock file (an fcntl record lock), which
// tells a process that waits which process holds it.
#pragma once

#include "platform/RunLock.h"
#include "platform/linux/UniqueFd.h"

#include <mutex>

namespace platform {

class FileRunLock final : public RunLock {
public:
    // `fd` holds the lock, `inProcess` keeps the other threads out.
    FileRunLock(UniqueFd fd, std::unique_lock<std::mutex> inProcess) noexcept;
    // Closing the descriptor drops the record lock.
    ~FileRunLock() override = default;

private:
    // Declared first so that it is released last: no other thread of this
    // process may open the file while the record lock still stands, since
    // closing any descriptor of the file would drop it.
    std::unique_lock<std::mutex> inProcess_;
    UniqueFd fd_;
};

} // namespace platform
