#include "winapp/Win32Controls.h"

#include "dialog/MainDialog.h"
#include "dialog/ShownLine.h"
#include "winapp/TextBox.h"

#include <algorithm>
#include <commdlg.h>
#include <cstring>
#include <utility>
#include <vector>

namespace winapp {
namespace {

// The extent a cleared log list scrolls over sideways.
constexpr WPARAM kClearedExtent = 50;

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// "Shown|pattern|Shown|pattern|" as the file dialog's list of zero-ended
// pairs with an empty text at the end.
std::string FilterList(std::string_view filterText) {
    std::string list(filterText);
    std::replace(list.begin(), list.end(), '|', '\0');
    list.push_back('\0');
    list.push_back('\0');
    return list;
}

bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

} // namespace

Win32Controls::Win32Controls(std::string caption, ModalRunner runModal)
    : caption_(std::move(caption)), runModal_(std::move(runModal)) {}

std::string Win32Controls::GetText(int id) const {
    return WindowText(Item(id));
}

void Win32Controls::SetText(int id, std::string_view text) {
    SetWindowTextA(Item(id), std::string(text).c_str());
}

bool Win32Controls::IsChecked(int id) const {
    return IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

void Win32Controls::SetChecked(int id, bool checked) {
    CheckDlgButton(dialog_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void Win32Controls::CheckRadio(int firstId, int lastId, int checkId) {
    // Button by button: CheckRadioButton would leave the group as it was for
    // an id outside it.
    for (int id = firstId; id <= lastId; ++id) {
        SetChecked(id, id == checkId);
    }
}

void Win32Controls::Enable(int id, bool enabled) {
    EnableWindow(Item(id), enabled ? TRUE : FALSE);
}

bool Win32Controls::SelectComboPrefix(int id, std::string_view prefix) {
    // CB_SELECTSTRING compares the beginnings of the entries without regard
    // to case and, when none matches, leaves the box as it was.
    const std::string text(prefix);
    return SendMessageA(Item(id), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(text.c_str())) != CB_ERR;
}

void Win32Controls::ClearList(int id) {
    const HWND list = Item(id);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_SETHORIZONTALEXTENT, kClearedExtent, 0);
    lines_[id].clear();
}

int Win32Controls::TextWidth(HWND list, const std::string& text) {
    const HDC dc = GetDC(list);
    if (dc == nullptr) {
        return 0;
    }
    const auto font = reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (previous != nullptr) {
        SelectObject(dc, previous);
    }
    ReleaseDC(list, dc);
    return size.cx;
}

void Win32Controls::AppendListLine(int id, std::string_view text) {
    const HWND list = Item(id);
    std::string scratch;
    const std::string row(dialog::ShownLine(text, scratch));
    const LRESULT index =
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (index < 0) {
        return; // the list holds no more: the line is lost, the run goes on
    }
    lines_[id].emplace_back(text);
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    const int width = TextWidth(list, row) + 3 * GetSystemMetrics(SM_CXBORDER);
    if (width > SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0)) {
        SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(width), 0);
    }
}

std::size_t Win32Controls::ListLineCount(int id) const {
    const auto found = lines_.find(id);
    return found == lines_.end() ? 0 : found->second.size();
}

std::string Win32Controls::ListLine(int id, std::size_t index) const {
    const auto found = lines_.find(id);
    return found == lines_.end() || index >= found->second.size() ? std::string()
                                                                  : found->second[index];
}

std::optional<std::size_t> Win32Controls::SelectedListLine(int id) const {
    const LRESULT selected = SendMessageA(Item(id), LB_GETCURSEL, 0, 0);
    if (selected < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(selected);
}

void Win32Controls::ShowMessage(std::string_view text) {
    if (text.size() > TextBox::kMessageBoxLimit) {
        TextBox::Show(dialog_, caption_, text);
        return;
    }
    // The class library's message box: the program's name as the caption,
    // and the exclamation icon it gives a box with only an OK button.
    MessageBoxA(dialog_, std::string(text).c_str(), caption_.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

bool Win32Controls::SetClipboardText(const std::string& text) {
    // The text goes over in a movable global block, which the clipboard owns
    // once it took it; on every failure before that the block is freed.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block == nullptr) {
        return false;
    }
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(dialog_)) {
        GlobalFree(block);
        return false;
    }
    if (!EmptyClipboard() || SetClipboardData(CF_TEXT, block) == nullptr) {
        CloseClipboard();
        GlobalFree(block);
        return false;
    }
    CloseClipboard();
    return true;
}

std::optional<std::string> Win32Controls::RequestFileOpen(const dialog::FileOpenRequest& request) {
    const std::string filters = FilterList(request.filterText);
    // Room for a long path, and for an initial name of any length.
    std::vector<char> file(std::max<std::size_t>(32768, request.initialName.size() + 1), '\0');
    std::copy(request.initialName.begin(), request.initialName.end(), file.begin());

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog_;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | (request.hideReadOnly ? OFN_HIDEREADONLY : 0) |
                (request.pathMustExist ? OFN_PATHMUSTEXIST : 0);
    // The default-extension argument is no bare extension ("*.sql, *.txt,
    // ..."), and the dialog would append its first three characters to a
    // name typed without one: it is left out, so a typed name stays as typed.
    if (!GetOpenFileNameA(&ofn)) {
        return std::nullopt;
    }
    return std::string(file.data());
}

int Win32Controls::RunModal(int templateId) {
    return runModal_(templateId, dialog_);
}

void Win32Controls::AddSystemMenuSeparator() {
    if (const HMENU menu = GetSystemMenu(dialog_, FALSE)) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
}

void Win32Controls::AddSystemMenuItem(unsigned command, std::string_view text) {
    if (const HMENU menu = GetSystemMenu(dialog_, FALSE)) {
        AppendMenuA(menu, MF_STRING, command, std::string(text).c_str());
    }
}

void Win32Controls::Repaint() {
    UpdateWindow(dialog_);
}

bool Win32Controls::LetThroughDuringRun(const MSG& message) const {
    const bool altF4 = message.message == WM_SYSKEYDOWN && message.wParam == VK_F4;
    const bool closeBox =
        message.message == WM_NCLBUTTONDOWN && message.hwnd == dialog_ && message.wParam == HTCLOSE;
    if (altF4 || closeBox) {
        // What the default handling would make of them, without its own
        // loop that tracks the mouse over the close box.
        SendMessageA(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return false;
    }
    const bool click = message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONUP;
    return click && GetParent(message.hwnd) == dialog_ &&
           dialog::MainDialog::TakesClickDuringRun(GetDlgCtrlID(message.hwnd));
}

void Win32Controls::ServeDuringRun() {
    // Messages sent by other threads and programs (a look at a control's
    // text) are handled inside PeekMessage; posted ones are taken here.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (IsInput(message.message) && !LetThroughDuringRun(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void Win32Controls::EndDialog(int result) {
    ::EndDialog(dialog_, result);
}

} // namespace winapp
