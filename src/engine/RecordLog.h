// The engine's side of the log: every line, and every other event of a run,
// goes out at once as one whole record, so that the dialog keeps every line
// written before a driver brings the engine down.
#pragma once

#include "script/OutputLog.h"

#include <string_view>

namespace engine {

class RecordLog final : public script::OutputLog {
public:
    // Exit status of the engine when the records cannot be delivered.
    static constexpr int kExitReaderGone = 3;

    // `fd` stays the caller's.
    explicit RecordLog(int fd) : fd_(fd) {}

    void Clear() override;
    void AppendLine(std::string_view text) override;
    void Repaint();
    void Result(bool finished);
    void Exception(std::string_view text);

private:
    void Write(std::string_view bytes);

    int fd_;
};

} // namespace engine
