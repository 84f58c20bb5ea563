// A program started by a test with descriptors of the test's choosing, for
// what only another process shows: signals, a reader that has gone, a parent
// that dies, what /proc tells other users.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nrv::test {

class ChildProgram {
public:
    struct Fds {
        int in = -1; // -1: /dev/null
        int out = -1;
        int err = -1;
    };
    // Starts `argv` (argv[0] a path) with `fds` as its standard streams and
    // default signal handling, SIGPIPE ignored when `ignorePipe` is set.
    ChildProgram(const std::vector<std::string>& argv, Fds fds, bool ignorePipe = false);
    // Kills and reaps a child that is still running.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // The wait status once the child has ended, or none when it is still
    // running after `seconds`.
    std::optional<int> WaitFor(double seconds);

private:
    pid_t pid_ = -1;
};

// Polls `condition` every 50 ms for up to `seconds`; its last answer.
bool WaitUntil(double seconds, const std::function<bool()>& condition);

} // namespace nrv::test
