// The output log of a run, kept in a list control of the dialog: what a run
// writes goes through the control surface to that list.
#pragma once

#include "dialog/ControlSurface.h"
#include "script/OutputLog.h"

namespace dialog {

class ListLog final : public script::OutputLog {
public:
    // `controls` must outlive the log.
    ListLog(ControlSurface& controls, int listId) : controls_(controls), listId_(listId) {}

    void Clear() override { controls_.ClearList(listId_); }
    void AppendLine(std::string_view text) override { controls_.AppendListLine(listId_, text); }

private:
    ControlSurface& controls_;
    int listId_;
};

} // namespace dialog
