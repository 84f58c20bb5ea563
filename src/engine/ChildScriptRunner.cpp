#include "engine/ChildScriptRunner.h"

#include "core/WipeSecret.h"
#include "engine/FdIo.h"
#include "engine/RecordReader.h"
#include "engine/Request.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace engine {
namespace {

// The engine process of one run: killed and reaped when it goes out of scope
// before it was waited for, so no path leaves a zombie or a stray engine.
class SpawnedChild {
public:
    explicit SpawnedChild(pid_t pid) noexcept : pid_(pid) {}
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;
    ~SpawnedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    void Kill() noexcept { ::kill(pid_, SIGKILL); }

    // Waits for the process to end and gives its wait status.
    int Wait() noexcept {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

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

// Starts the engine with `channel` as its standard input and output and no
// other descriptor of this process but standard error.
int Spawn(const std::string& path, int channel, pid_t& pid) {
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, channel, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // The engine starts with default signal handling, whatever this process
    // blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string argv0 = path;
    char* argv[] = {argv0.data(), nullptr};
    return posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv, environ);
}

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

} // namespace

ChildScriptRunner::ChildScriptRunner(std::string enginePath, script::OutputLog& log,
                                     Repaint repaint)
    : enginePath_(std::move(enginePath)), log_(log), repaint_(std::move(repaint)) {}

bool ChildScriptRunner::RunScript(const std::string& path, core::DbType kind,
                                  const std::string& target, const std::string& database,
                                  core::DbType credentialKind, const std::string& user,
                                  const std::string& password) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        log_.AppendLine("Unable to start " + enginePath_ + ": " + std::strerror(errno));
        return false;
    }
    platform::UniqueFd channel(ends[0]);
    platform::UniqueFd childEnd(ends[1]);

    pid_t pid = -1;
    if (const int error = Spawn(enginePath_, childEnd.Get(), pid); error != 0) {
        log_.AppendLine("Unable to start " + enginePath_ + ": " + std::strerror(error));
        return false;
    }
    childEnd.Reset();
    SpawnedChild child(pid);
    pid_ = pid;
    struct ClearPid {
        pid_t& pid;
        ~ClearPid() { pid = -1; }
    } clearPid{pid_};

    // An engine that died before reading shows as EPIPE here, and its end
    // as the end of its records below.
    Request request{path, kind, target, database, credentialKind, user, password, authType_};
    std::string encoded = EncodeRequest(request);
    core::WipeSecret(request.password);
    if (WriteAll(channel.Get(), encoded)) {
        ::shutdown(channel.Get(), SHUT_WR);
    }
    core::WipeSecret(encoded);

    RecordReader reader(channel.Get());
    Record record;
    std::optional<bool> result;
    std::optional<std::string> exceptionText;
    std::string problem;
    while (!result && !exceptionText) {
        const RecordReader::Status status = reader.Next(record);
        if (status == RecordReader::Status::Garbled) {
            problem = "it sent a record that could not be read";
            child.Kill();
            break;
        }
        if (status == RecordReader::Status::Failed) {
            problem = std::string("reading its records failed: ") + std::strerror(errno);
            child.Kill();
            break;
        }
        if (status != RecordReader::Status::Read) {
            break;
        }
        switch (record.type) {
        case RecordType::Line:
            log_.AppendLine(record.payload);
            break;
        case RecordType::Clear:
            log_.Clear();
            break;
        case RecordType::Repaint:
            if (repaint_) {
                repaint_();
            }
            break;
        case RecordType::Result:
            result = record.payload == std::string_view("\1", 1);
            break;
        case RecordType::Exception:
            exceptionText = record.payload;
            break;
        }
    }
    channel.Reset();
    const int status = child.Wait();

    if (exceptionText) {
        throw std::runtime_error(*exceptionText);
    }
    if (!result) {
        log_.AppendLine("The engine " + enginePath_ + " ended before the run was over: " +
                        (problem.empty() ? HowItEnded(status) : problem));
        return false;
    }
    return *result;
}

} // namespace engine
