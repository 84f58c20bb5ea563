// Runs a script the way script::ScriptRunner does, but in a fresh
// nrvsqldivevi-engine process for each run. The driver manager keeps what it
// once read of a data source for the rest of a process, and the temporary data
// source is registered anew for each Access or SQL Server run: only a fresh
// process sees the current registration. A driver that crashes takes only the
// engine down. The run stays synchronous on the calling thread.
#pragma once

#include "core/RunRequest.h"
#include "script/OutputLog.h"

#include <chrono>
#include <functional>
#include <string>

namespace platform {
class Subprocess;
}

namespace engine {

struct RecordsEnd;
class RecordReader;

class ChildScriptRunner {
public:
    using Repaint = std::function<void()>;
    using Serve = std::function<void()>;

    // `log` must outlive the runner. `repaint` is called once after each
    // statement, as the engine asks for it.
    ChildScriptRunner(std::string enginePath, script::OutputLog& log, Repaint repaint = {});

    // While the run waits for the engine, and between its records at least
    // every kServeInterval, `serve` is called on the run's thread: the
    // dialog's chance to handle its window's events, a Stop among them.
    // With it, `repaint` is also called whenever the engine has been quiet
    // for a moment after new lines (the echo of a statement that takes its
    // time), so that what the engine is doing shows.
    void SetServe(Serve serve) { serve_ = std::move(serve); }
    static constexpr std::chrono::milliseconds kServeInterval{50};

    // Runs the script in the engine with the lines going to the log. True when
    // the statement loop ran to the end of the script. False when the run
    // stopped early, and also, after one line saying so, when the engine could
    // not be started or ended without a result. An error the engine did not
    // handle is thrown again here as std::runtime_error with its text.
    bool RunScript(const core::RunRequest& request);

    // During RunScript (from `serve` or `repaint`): the first call asks the
    // engine to cancel the statement under way and to start no other; the
    // run then ends with its "Run stopped: " line. A later call, for an
    // engine that does not stop (a driver deaf to the cancel), ends the
    // engine at once. Between runs it does nothing.
    void Stop();

    // The process id of the engine of the run under way; -1 between runs.
    long ChildId() const noexcept { return childId_; }
    const std::string& EnginePath() const noexcept { return enginePath_; }

private:
    RecordsEnd RelayRecords(platform::Subprocess& child);
    // Before the next record: serves the dialog until the engine has
    // something to say, painting first what it said last once it has been
    // quiet for a moment.
    void AwaitRecord(const RecordReader& reader, int fd);
    void ServeIfDue();

    std::string enginePath_;
    script::OutputLog& log_;
    Repaint repaint_;
    Serve serve_;
    long childId_ = -1;
    platform::Subprocess* child_ = nullptr;
    int stops_ = 0;
    // Lines have come since the last repaint.
    bool unpainted_ = false;
    std::chrono::steady_clock::time_point lastServe_;
};

} // namespace engine
