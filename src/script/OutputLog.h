// The ordered list of text lines that a run produces. The dialog, the command
// line and the tests each keep the lines their own way; the engine only appends.
#pragma once

#include "res/StringTable.h"

#include <string>
#include <string_view>

namespace script {

class OutputLog {
public:
    virtual ~OutputLog() = default;

    // Removes every line.
    virtual void Clear() = 0;
    // Adds one line at the end and brings it into view. A line may hold a
    // line feed of its own; it stays one line.
    virtual void AppendLine(std::string_view text) = 0;
    // Appends the text of a string-table entry (an unknown entry is empty).
    virtual void AppendMessage(int number) { AppendLine(res::LoadString(number)); }
};

} // namespace script
