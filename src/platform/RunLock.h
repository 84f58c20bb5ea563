// A lock that the processes of this user take in turn: while one holds it,
// every other one that asks waits. The system drops it when the holder's
// process ends, however it ends, so a killed run never leaves it taken.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class RunLock {
public:
    // Told the process id of the holder (0 when the system cannot say) once,
    // before the wait begins.
    using WaitNotice = std::function<void(long holderPid)>;

    virtual ~RunLock() = default;

    // Waits until this process holds the lock named by `path`, a file that is
    // created when missing and never removed. Threads of one process take it
    // in turn too. Null, with `error` saying why, when the lock file cannot be
    // opened or locked.
    static std::unique_ptr<RunLock> Acquire(const std::string& path, const WaitNotice& waiting,
                                            std::string& error);

protected:
    RunLock() = default;
};

} // namespace platform
