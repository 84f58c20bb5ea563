// The dialog's runs, each in a fresh process of the engine program.
#pragma once

#include "script/RunService.h"

#include <string>

namespace engine {

class EngineRunService final : public script::RunService {
public:
    explicit EngineRunService(std::string enginePath);

    bool RunScript(const core::RunRequest& request, script::OutputLog& log,
                   const std::function<void()>& repaint) override;

private:
    std::string enginePath_;
};

} // namespace engine
