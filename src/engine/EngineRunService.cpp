#include "engine/EngineRunService.h"

#include "engine/ChildScriptRunner.h"

#include <utility>

namespace engine {

EngineRunService::EngineRunService(std::string enginePath) : enginePath_(std::move(enginePath)) {}

bool EngineRunService::RunScript(const core::RunRequest& request, script::OutputLog& log,
                                 const std::function<void()>& repaint) {
    return engine::ChildScriptRunner(enginePath_, log, repaint).RunScript(request);
}

} // namespace engine
