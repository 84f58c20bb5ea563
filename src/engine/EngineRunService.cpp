/*
 * Runs each script through a ChildScriptRunner that lives only for the call, and lends its address
 * to StopRun meanwhile, so a stop between runs does nothing.
 */
#include "engine/EngineRunService.h"

#include "engine/ChildScriptRunner.h"

#include <utility>

namespace engine {

EngineRunService::EngineRunService(std::string enginePath) : enginePath_(std::move(enginePath)) {}

bool EngineRunService::RunScript(const core::RunRequest& request, script::OutputLog& log,
                                 const script::RunHooks& hooks) {
    engine::ChildScriptRunner runner(enginePath_, log, hooks.repaint);
    runner.SetServe(hooks.serve);
    running_ = &runner;
    // Clears the pointer on every way out, exceptions included, before the runner declared above
    // it is destroyed.
    struct Forget {
        engine::ChildScriptRunner*& running;
        ~Forget() { running = nullptr; }
    } forget{running_};
    return runner.RunScript(request);
}

void EngineRunService::StopRun() {
    if (running_ != nullptr) {
        running_->Stop();
    }
}

} // namespace engine
