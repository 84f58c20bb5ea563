// How the dialog runs a script: synchronously, on the calling thread, with
// the lines going to a log and a repaint asked for after each statement.
#pragma once

#include "core/RunRequest.h"
#include "script/OutputLog.h"

#include <functional>

namespace script {

class RunService {
public:
    virtual ~RunService() = default;

    // True when the statement loop ran to the end of the script, false when
    // the run stopped early (the log says why). An error that no line can
    // report comes out as a std::exception.
    virtual bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                           const std::function<void()>& repaint) = 0;
};

} // namespace script
