// The dialog's runs, each in a fresh process of the engine program.
#pragma once

#include "script/RunService.h"

#include <string>

namespace engine {
class ChildScriptRunner;

class EngineRunService final : public script::RunService {
public:
    explicit EngineRunService(std::string enginePath);

    bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                   const script::RunHooks& hooks) override;
    void StopRun() override;

private:
    std::string enginePath_;
    // The runner of the run under way, null between runs.
    engine::ChildScriptRunner* running_ = nullptr;
};

} // namespace engine
