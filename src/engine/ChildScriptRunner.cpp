#include "engine/ChildScriptRunner.h"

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
    SpawnedChild(SpawnedChild&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;
    SpawnedChild& operator=(SpawnedChild&&) = delete;
    ~SpawnedChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    pid_t Pid() const noexcept { return pid_; }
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

// A started engine: the channel to it and the process.
struct EngineProcess {
    platform::UniqueFd channel;
    SpawnedChild child;
};

// Starts the engine and sends it the request. Nothing, after one line saying
// why, when it could not be started.
std::optional<EngineProcess> StartEngine(const std::string& enginePath,
                                         const core::RunRequest& request, script::OutputLog& log) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        log.AppendLine("Unable to start " + enginePath + ": " + std::strerror(errno));
        return std::nullopt;
    }
    platform::UniqueFd channel(ends[0]);
    platform::UniqueFd childEnd(ends[1]);

    pid_t pid = -1;
    if (const int error = Spawn(enginePath, childEnd.Get(), pid); error != 0) {
        log.AppendLine("Unable to start " + enginePath + ": " + std::strerror(error));
        return std::nullopt;
    }
    childEnd.Reset();
    EngineProcess engine{std::move(channel), SpawnedChild(pid)};

    // An engine that died before reading shows as EPIPE here, and its end
    // as the end of its records.
    if (WriteAll(engine.channel.Get(), EncodeRequest(request))) {
        ::shutdown(engine.channel.Get(), SHUT_WR);
    }
    return engine;
}

// What ended the engine's records: its result, an error it did not handle,
// or, with neither, the end of the stream or what went wrong reading it.
struct RecordsEnd {
    std::optional<bool> result;
    std::optional<std::string> exceptionText;
    std::string problem;
};

// Hands each record on to the log and the repaint until the run's result,
// its error or the end of the records. An engine that sends what cannot be
// read is killed.
RecordsEnd RelayRecords(int channel, SpawnedChild& child, script::OutputLog& log,
                        const ChildScriptRunner::Repaint& repaint) {
    RecordReader reader(channel);
    Record record;
    RecordsEnd end;
    while (!end.result && !end.exceptionText) {
        const RecordReader::Status status = reader.Next(record);
        if (status == RecordReader::Status::Garbled) {
            end.problem = "it sent a record that could not be read";
            child.Kill();
            break;
        }
        if (status == RecordReader::Status::Failed) {
            end.problem = std::string("reading its records failed: ") + std::strerror(errno);
            child.Kill();
            break;
        }
        if (status != RecordReader::Status::Read) {
            break;
        }
        switch (record.type) {
        case RecordType::Line:
            log.AppendLine(record.payload);
            break;
        case RecordType::Clear:
            log.Clear();
            break;
        case RecordType::Repaint:
            if (repaint) {
                repaint();
            }
            break;
        case RecordType::Result:
            end.result = record.payload == std::string_view("\1", 1);
            break;
        case RecordType::Exception:
            end.exceptionText = record.payload;
            break;
        }
    }
    return end;
}

// The run's result as the engine reported it. An error the engine did not
// handle is thrown again; an engine that ended without a result gets one line
// saying how, from its wait `status` or the problem met reading its records.
bool ReportEnd(const RecordsEnd& end, int status, const std::string& enginePath,
               script::OutputLog& log) {
    if (end.exceptionText) {
        throw std::runtime_error(*end.exceptionText);
    }
    if (!end.result) {
        log.AppendLine("The engine " + enginePath + " ended before the run was over: " +
                       (end.problem.empty() ? HowItEnded(status) : end.problem));
        return false;
    }
    return *end.result;
}

} // namespace

ChildScriptRunner::ChildScriptRunner(std::string enginePath, script::OutputLog& log,
                                     Repaint repaint)
    : enginePath_(std::move(enginePath)), log_(log), repaint_(std::move(repaint)) {}

bool ChildScriptRunner::RunScript(const core::RunRequest& request) {
    std::optional<EngineProcess> engine = StartEngine(enginePath_, request, log_);
    if (!engine) {
        return false;
    }
    pid_ = engine->child.Pid();
    struct ClearPid {
        pid_t& pid;
        ~ClearPid() { pid = -1; }
    } clearPid{pid_};

    const RecordsEnd end = RelayRecords(engine->channel.Get(), engine->child, log_, repaint_);
    engine->channel.Reset();
    const int status = engine->child.Wait();
    return ReportEnd(end, status, enginePath_, log_);
}

} // namespace engine
