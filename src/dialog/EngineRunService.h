// The dialog's runs, each in a fresh process of the engine program.
#pragma once

#include "dialog/RunService.h"

#include <string>

namespace engine {
class ChildScriptRunner;
}

namespace dialog {

class EngineRunService final : public RunService {
public:
    explicit EngineRunService(std::string enginePath);

    bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                   const RunHooks& hooks) override;
    void StopRun() override;

private:
    std::string enginePath_;
    // The runner of the run under way, null between runs.
    engine::ChildScriptRunner* running_ = nullptr;
};

} // namespace dialog
