// The output log of a run as the dialog shows it: lines go into the log
// model, the list's horizontal extent follows the widest line since the last
// Clear, and the list takes in what was appended at each Flush (the dialog's
// repaint after a statement) or, outside a run, once control is back in the
// event loop.
#pragma once

#include "script/OutputLog.h"

#include <QFontMetrics>
#include <array>
#include <string_view>

namespace app {

class LogModel;
class LogView;

class ListOutputLog final : public script::OutputLog {
public:
    // The extent after Clear, in pixels.
    static constexpr int kMinimumExtent = 50;
    // The thin window border is one pixel wide; a line's measure gets three of
    // them so that its last character is not cut at the end of the extent.
    static constexpr int kBorderWidth = 1;

    // Both must outlive this log; `view` shows `model`.
    ListOutputLog(LogModel& model, LogView& view);

    void Clear() override;
    void AppendLine(std::string_view text) override;

    // Hands the lines appended since the last call to the list, widens its
    // extent and brings the last line into view.
    void Flush();

    // The extent that the lines appended so far call for.
    int HorizontalExtent() const { return extent_; }
    // The width of `line` as the list draws it, in pixels.
    int MeasureWidth(std::string_view line) const;

private:
    void ScheduleFlush();

    LogModel& model_;
    LogView& view_;
    QFontMetricsF metrics_;
    // Advances of the characters below 128, so that a line of plain ASCII is
    // measured without being shaped; anything else is measured in full. The
    // sum of the unrounded advances is never less than the shaped width, as
    // kerning only narrows a line.
    std::array<qreal, 128> asciiAdvance_{};
    int extent_ = kMinimumExtent;
    bool flushScheduled_ = false;
    bool flushQueued_ = false;
};

} // namespace app
