// A message box for a text longer than the system's message box shows (it
// shows nothing at all from about 32 K characters on): the text in a
// read-only edit that wraps and scrolls, above one OK button, with the
// program's name as the caption.
#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace winapp {

class TextBox {
public:
    // The longest text that goes to the system's message box; a longer one
    // gets this box.
    static constexpr std::size_t kMessageBoxLimit = 30000;

    // Shows `text` modally, owned by `owner`, until it is dismissed.
    static void Show(HWND owner, const std::string& caption, std::string_view text);

    // What the edit shows: every line feed alone made a CR LF, so that the
    // edit breaks the line there as the message box does.
    static std::string EditText(std::string_view text);
};

} // namespace winapp
