#include "app/ListOutputLog.h"

#include "app/LogModel.h"
#include "app/LogView.h"

#include <QMetaObject>
#include <cmath>

namespace app {

ListOutputLog::ListOutputLog(LogModel& model, LogView& view)
    : model_(model), view_(view), metrics_(view.font()) {
    for (std::size_t c = 0; c < asciiAdvance_.size(); ++c) {
        const char one = static_cast<char>(c);
        asciiAdvance_[c] =
            metrics_.horizontalAdvance(LogModel::DisplayText(std::string_view(&one, 1)));
    }
    view_.SetHorizontalExtent(extent_);
}

int ListOutputLog::MeasureWidth(std::string_view line) const {
    qreal width = 0;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= asciiAdvance_.size()) {
            width = metrics_.horizontalAdvance(LogModel::DisplayText(line));
            break;
        }
        width += asciiAdvance_[byte];
    }
    return static_cast<int>(std::ceil(width));
}

void ListOutputLog::Clear() {
    model_.Clear();
    extent_ = kMinimumExtent;
    view_.SetHorizontalExtent(extent_);
}

void ListOutputLog::AppendLine(std::string_view text) {
    model_.Append(text);
    // The extent follows what the row shows.
    std::string scratch;
    const int wanted = MeasureWidth(LogModel::Shown(text, scratch)) + 3 * kBorderWidth;
    if (wanted > extent_) {
        extent_ = wanted;
    }
    ScheduleFlush();
}

void ListOutputLog::Flush() {
    flushScheduled_ = false;
    view_.SetHorizontalExtent(extent_);
    model_.Publish();
}

void ListOutputLog::ScheduleFlush() {
    flushScheduled_ = true;
    // One queued call at a time: during a run the event loop does not turn,
    // and a call queued per statement would pile up in the posted-event
    // queue, which every repaint then searches.
    if (flushQueued_) {
        return;
    }
    flushQueued_ = true;
    // Lines appended outside a run's repaints (the last separator, or a caller
    // with no repaint of its own) reach the list when the event loop runs.
    QMetaObject::invokeMethod(
        &view_,
        [this] {
            flushQueued_ = false;
            if (flushScheduled_) {
                Flush();
            }
        },
        Qt::QueuedConnection);
}

} // namespace app
