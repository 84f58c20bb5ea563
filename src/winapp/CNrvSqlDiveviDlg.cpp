/*
 * Ties a modal dialog window to the object that runs it. DoModal hands the object's address to the
 * dialog manager, Proc stores it in the window when WM_INITDIALOG comes, and later messages find
 * it there and go on to Handle. Handle passes the work to the dialog logic and answers whether the
 * message was dealt with. The object must therefore stay alive and in place until DoModal returns.
 */
#include "winapp/CNrvSqlDiveviDlg.h"

#include "winapp/CAboutDlg.h"
#include "winapp/DialogInitData.h"

#include <exception>
#include <utility>

namespace winapp {

// The logic keeps working through the controls, so they must be built first. The order of the
// members in the class decides that, not the order written here.
CNrvSqlDiveviDlg::CNrvSqlDiveviDlg(HINSTANCE instance, std::string programName,
                                   machinestore::MachineStore& store,
                                   machinestore::PasswordProtector& protector,
                                   platform::CompanionWindowFinder& finder,
                                   script::RunService& runner)
    : instance_(instance), icon_(LoadIconA(instance, MAKEINTRESOURCEA(kIconId))),
      controls_(std::move(programName),
                [instance](int templateId, HWND owner) {
                    // Only the About box can be opened this way; any other template number gives
                    // -1 and no window.
                    return templateId == CAboutDlg::kTemplateId
                               ? static_cast<int>(CAboutDlg(instance).DoModal(owner))
                               : -1;
                }),
      logic_(controls_, store, protector, finder, runner) {}

INT_PTR CNrvSqlDiveviDlg::DoModal() {
    return DialogBoxParamA(instance_, MAKEINTRESOURCEA(kTemplateId), nullptr,
                           &CNrvSqlDiveviDlg::Proc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CNrvSqlDiveviDlg::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The pointer is stored and the controls are attached before the message is handled,
        // because the logic's start-up already works on the controls.
        auto* self = reinterpret_cast<CNrvSqlDiveviDlg*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        self->window_ = window;
        self->controls_.Attach(window);
    }
    auto* self = reinterpret_cast<CNrvSqlDiveviDlg*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored
    // yet; FALSE leaves them to the dialog manager.
    if (self == nullptr) {
        return FALSE;
    }
    // Nothing may leave a window procedure: what the logic did not report
    // itself is shown the way the dialog shows anything else.
    try {
        return self->Handle(message, wParam, lParam);
    } catch (const std::exception& e) {
        self->controls_.ShowMessage(e.what());
    }
    // A message whose handling threw counts as dealt with, so the dialog manager does not act on
    // it as well.
    return TRUE;
}

INT_PTR CNrvSqlDiveviDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_CLOSE:
        // The close box, Alt+F4 and the system menu's Close.
        logic_.OnClose();
        // With FALSE the dialog manager would turn the close into a cancel command, which in this
        // dialog means copying to the clipboard.
        return TRUE;
    case WM_SYSCOMMAND:
        if (logic_.OnSysCommand(static_cast<unsigned>(wParam), static_cast<long>(lParam))) {
            // TRUE only says that the message was handled; the message's own result has to be
            // placed in the window separately.
            SetWindowLongPtrA(window_, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        // This is one of the few messages whose result a dialog procedure returns directly, so the
        // icon handle needs no DWLP_MSGRESULT.
        return reinterpret_cast<INT_PTR>(icon_);
    default:
        return FALSE;
    }
}

BOOL CNrvSqlDiveviDlg::OnInitDialog() {
    // Runs before the logic's start-up, which then finds the DSN list already filled.
    ApplyDialogInitData(instance_, window_, kTemplateId);
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    // True: the dialog manager gives the focus to the first control that
    // stops the Tab key, the script path.
    return logic_.OnInitDialog() ? TRUE : FALSE;
}

BOOL CNrvSqlDiveviDlg::OnCommand(int id, int code) {
    // The list box is tested first because its double-click code would fail the button test below.
    if (id == IdLog) {
        if (code == LBN_DBLCLK) {
            logic_.OnLogDoubleClick();
            return TRUE;
        }
        return FALSE;
    }
    // BN_CLICKED is 0, the code that the cancel command from Esc carries too, so that command
    // passes.
    if (code != BN_CLICKED) {
        return FALSE;
    }
    switch (id) {
    case IdBrowseScript:
        logic_.OnBrowseScript();
        return TRUE;
    case IdRunSql:
        logic_.OnRunSql();
        return TRUE;
    case IdBrowseAccessDb:
        logic_.OnBrowseAccessDb();
        return TRUE;
    case IdAccess:
    case IdDsn:
    case IdSqlServer:
    case IdAuthType:
        logic_.UpdateControlStates();
        return TRUE;
    case IdCopyToClipboard: // Esc, too: the cancel id never ends this dialog
        logic_.OnCopyToClipboard();
        return TRUE;
    case IdClose:
        logic_.OnClose();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CNrvSqlDiveviDlg::OnPaint() {
    if (!IsIconic(window_)) {
        return FALSE; // a plain dialog's painting
    }
    PAINTSTRUCT paint;
    // BeginPaint also marks the window as painted; without it Windows would keep sending WM_PAINT.
    const HDC dc = BeginPaint(window_, &paint);
    SendMessageA(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window_, &client);
    // Centres the icon, rounding an odd gap up: a client width of 37 and an icon of 32 give (37 -
    // 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(window_, &paint);
    return TRUE;
}

} // namespace winapp
