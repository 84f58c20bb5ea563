/*
 * Starts a program with posix_spawn, giving it chosen streams and signal settings, and follows it
 * through pid_. A positive pid_ means a child not yet reaped. A failed start or a successful
 * WaitFor sets it to -1, after which Signal, WaitFor and the destructor do nothing, so a process
 * id the system has given out again is not hit.
 */
#include "support/ChildProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nrv::test {

ChildProgram::ChildProgram(const std::vector<std::string>& argv, Fds fds, bool ignorePipe) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int streams[3] = {fds.in, fds.out, fds.err};
    for (int target = 0; target < 3; ++target) {
        if (streams[target] >= 0) {
            posix_spawn_file_actions_adddup2(&actions, streams[target], target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                             target == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    // File actions run in the order added, so this comes after the duplications whose sources it
    // closes. It keeps the test's other descriptors, such as pipe ends, out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE}) {
        // Resetting SIGPIPE to its default here would undo the ignoring that the child is to
        // inherit.
        if (s != SIGPIPE || !ignorePipe) {
            sigaddset(&defaults, s);
        }
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // posix_spawn wants writable char pointers, hence the copy; `args` must not change once the
    // pointers into it are taken.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    // An ignored SIGPIPE is what the child inherits, not something spawn sets.
    struct sigaction former {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (ignorePipe) {
        sigaction(SIGPIPE, &ignore, &former);
    }
    const int error =
        posix_spawn(&pid_, args[0].c_str(), &actions, &attributes, pointers.data(), environ);
    if (ignorePipe) {
        sigaction(SIGPIPE, &former, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number and does not report through errno.
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(error);
        pid_ = -1;
    }
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait is short; it leaves no zombie.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void ChildProgram::Signal(int signal) const {
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

std::optional<int> ChildProgram::WaitFor(double seconds) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    std::optional<int> result;
    WaitUntil(seconds, [&] {
        int status = 0;
        // With WNOHANG the call gives 0 while the child runs.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            result = status;
            pid_ = -1;
        }
        return result.has_value();
    });
    return result;
}

bool WaitUntil(double seconds, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Asked before the clock is read, so even 0 seconds gives one try.
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace nrv::test
