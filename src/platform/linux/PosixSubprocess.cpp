// The engine's channel on Linux is one socket pair: the child's standard input
// and output are both its end, and a shutdown of this end's writing side is
// the end of the child's input.
#include "platform/Subprocess.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {
namespace {

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Starts `path` with `channel` as its standard input and output and no other
// descriptor of this process but standard error.
int Spawn(const std::string& path, int channel, pid_t& pid) {
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, channel, STDOUT_FILENO);
    // The actions run in the order added, so the channel is closed only once both duplicates
    // exist: channel 5 is copied to 0 and 1, then 3 and up are closed.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // The child starts with default signal handling, whatever this process
    // blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal ignored in this process would stay ignored across exec, so SIGPIPE is set back by
    // name.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    // Without these flags posix_spawn would disregard the mask and the default set given above.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string argv0 = path;
    char* argv[] = {argv0.data(), nullptr};
    // The result is the error number itself, not errno; 0 means `pid` is set.
    return posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
}

// On Linux, status 256 reads as exit status 1 and status 9 as a kill by SIGKILL.
std::string HowItEnded(int status) {
    if (WIFEXITED(status)) {
        return "it exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        return "it was killed by signal " +
               (name ? "SIG" + std::string(name) : std::to_string(signal));
    }
    return "wait status " + std::to_string(status);
}

class PosixSubprocess final : public Subprocess {
public:
    PosixSubprocess(pid_t pid, UniqueFd channel) noexcept
        : pid_(pid), channel_(std::move(channel)) {}
    PosixSubprocess(const PosixSubprocess&) = delete;
    PosixSubprocess& operator=(const PosixSubprocess&) = delete;
    // A child nobody waited for is killed and reaped here, so it is left neither running nor as a
    // zombie.
    ~PosixSubprocess() override {
        if (pid_ > 0) {
            Kill();
            Wait();
        }
    }

    int InputFd() const noexcept override { return channel_.Get(); }
    int OutputFd() const noexcept override { return channel_.Get(); }
    // Only the sending half ends: the child reads end of file, while its output can still be read.
    void CloseInput() noexcept override {
        if (channel_.IsOpen()) {
            ::shutdown(channel_.Get(), SHUT_WR);
        }
    }
    // Both directions share one descriptor, so this ends the child's input as well.
    void CloseOutput() noexcept override { channel_.Reset(); }

    void Kill() noexcept override {
        // After Wait pid_ is -1, and kill with -1 would signal every process this one may reach.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
        }
    }

    std::string Wait() noexcept override {
        // Closed before waiting, so that a child blocked on reading or writing the channel is
        // released rather than holding up waitpid. Output not yet read is lost.
        channel_.Reset();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return HowItEnded(status);
    }

    long Id() const noexcept override { return pid_; }

private:
    pid_t pid_;
    UniqueFd channel_;
};

} // namespace

std::unique_ptr<Subprocess> Subprocess::Start(const std::string& path, std::string& error) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    UniqueFd channel(ends[0]);
    // This process's copy closes when Start returns. Kept open, it would stop reads on `channel`
    // from reaching end of file after the child exits.
    UniqueFd childEnd(ends[1]);
    pid_t pid = -1;
    if (const int spawnError = Spawn(path, childEnd.Get(), pid); spawnError != 0) {
        error = std::strerror(spawnError);
        return nullptr;
    }
    return std::make_unique<PosixSubprocess>(pid, std::move(channel));
}

} // namespace platform
