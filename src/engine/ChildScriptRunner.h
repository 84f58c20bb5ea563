// Runs a script the way script::ScriptRunner does, but in a fresh
// nrvsqldivevi-engine process for each run. The driver manager keeps what it
// once read of a data source for the rest of a process, and the temporary data
// source is registered anew for each Access or SQL Server run: only a fresh
// process sees the current registration. A driver that crashes takes only the
// engine down. The run stays synchronous on the calling thread.
#pragma once

#include "core/RunRequest.h"
#include "script/OutputLog.h"

#include <functional>
#include <string>

namespace engine {

class ChildScriptRunner {
public:
    using Repaint = std::function<void()>;

    // `log` must outlive the runner. `repaint` is called once after each
    // statement, as the engine asks for it.
    ChildScriptRunner(std::string enginePath, script::OutputLog& log, Repaint repaint = {});

    // Runs the script in the engine with the lines going to the log. True when
    // the statement loop ran to the end of the script. False when the run
    // stopped early, and also, after one line saying so, when the engine could
    // not be started or ended without a result. An error the engine did not
    // handle is thrown again here as std::runtime_error with its text.
    bool RunScript(const core::RunRequest& request);

    // The process id of the engine of the run under way; -1 between runs.
    long ChildId() const noexcept { return childId_; }
    const std::string& EnginePath() const noexcept { return enginePath_; }

private:
    std::string enginePath_;
    script::OutputLog& log_;
    Repaint repaint_;
    long childId_ = -1;
};

} // namespace engine
