// How the dialog runs a script: synchronously, on the calling thread, with
// the lines going to a log, and the dialog called back while the run goes on
// to paint what the log holds and to serve its window.
#pragma once

#include "core/RunRequest.h"
#include "script/OutputLog.h"

#include <functional>

namespace script {

// What a run calls on the dialog's thread while it goes on.
struct RunHooks {
    // Shows the log as it is now: after each statement, and while a
    // statement takes its time, so that its echo shows.
    std::function<void()> repaint;
    // Handles what the window system has for the dialog meanwhile, at least
    // every few tens of milliseconds. StopRun may be called from here.
    std::function<void()> serve;
};

class RunService {
public:
    virtual ~RunService() = default;

    // True when the statement loop ran to the end of the script, false when
    // the run stopped early (the log says why). An error that no line can
    // report comes out as a std::exception.
    virtual bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                           const RunHooks& hooks) = 0;

    // From a hook of the run under way: the statement under way is cancelled
    // and no other starts; the run ends with a "Run stopped: " line and
    // false. Asked again before the run has ended, the run ends at once.
    virtual void StopRun() = 0;
};

} // namespace script
