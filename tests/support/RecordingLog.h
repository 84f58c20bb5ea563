// An OutputLog that keeps its lines in memory, for tests of the engine.
#pragma once

#include "script/OutputLog.h"

#include <functional>
#include <string>
#include <vector>

namespace nrv::test {

class RecordingLog : public script::OutputLog {
public:
    void Clear() override { lines.clear(); }
    void AppendLine(std::string_view text) override {
        if (onAppend) {
            onAppend(text);
        }
        lines.emplace_back(text);
    }

    std::vector<std::string> lines;
    // Called before each line is kept; a test may throw from it.
    std::function<void(std::string_view)> onAppend;
};

inline const std::string kSeparator(12, ' ');
inline const std::string kUnableToConnect =
    "Unable to connect to the database you specified, please check your settings";

} // namespace nrv::test
