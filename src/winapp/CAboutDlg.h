// The About box on Win32: template 100, which shows the program's name and
// version beside icon 128. It exchanges nothing; "OK", Enter, Esc and the
// close box end it.
#pragma once

#include <windows.h>

namespace winapp {

class CAboutDlg {
public:
    static constexpr int kTemplateId = 100;

    explicit CAboutDlg(HINSTANCE instance) noexcept : instance_(instance) {}

    // Runs the box modally, owned by `owner`, and returns its result.
    INT_PTR DoModal(HWND owner) const noexcept;

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
};

} // namespace winapp
