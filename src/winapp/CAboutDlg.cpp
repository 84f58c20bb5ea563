#include "winapp/CAboutDlg.h"

namespace winapp {

INT_PTR CAboutDlg::DoModal(HWND owner) const noexcept {
    return DialogBoxParamA(instance_, MAKEINTRESOURCEA(kTemplateId), owner, &CAboutDlg::Proc, 0);
}

INT_PTR CALLBACK CAboutDlg::Proc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // The close box arrives here as the cancel id, as Esc does.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace winapp
