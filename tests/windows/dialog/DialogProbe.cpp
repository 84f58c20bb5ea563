// Reads the dialog program's windows from another process of the same Wine
// prefix, for the tests that drive it from outside with xdotool: what the
// dialog manager knows of each control (id, class, enabled, checked, text),
// the log list's lines and horizontal extent, and the texts of an open
// message box. Every request goes through the controls' own messages, with
// a time-out, in case the dialog is too busy to answer.
//
//   nrv_dialog_probe controls TITLE        id, class, enabled, checked, text per line
//   nrv_dialog_probe list TITLE ID         "extent N", "top N", "width N",
//                                          "count N"
//   nrv_dialog_probe box TITLE             the texts of the top-level window
//                                          of that title and its children
//   nrv_dialog_probe rect TITLE ID         the control's centre on the screen,
//                                          the width of its client area, and
//                                          its top left corner on the screen
//   nrv_dialog_probe textwidth FACE POINTS the widest of the lines on standard
//                                          input in that font, in pixels, and
//                                          the system's border width
//   nrv_dialog_probe clipboard             the clipboard's CF_TEXT as it stands,
//                                          CR and LF shown as \r and \n
//   nrv_dialog_probe exists TITLE          exit status 0 when such a window is shown
//   nrv_dialog_probe window CLASS          shows a window of that class until
//                                          standard input ends ("ready" first)
//   nrv_dialog_probe holdlock PATH         holds the run lock on that file as a
//                                          run does, until standard input ends
//                                          ("ready" first)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr UINT kTimeoutMs = 5000;

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeoutMs,
                            &answer) == 0) {
        return false;
    }
    result = static_cast<LRESULT>(answer);
    return true;
}

// Line feeds and tabs inside a text as \n and \t, so that one control stays
// one line of output.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Text(HWND window) {
    LRESULT length = 0;
    if (!Send(window, WM_GETTEXTLENGTH, 0, 0, length) || length <= 0) {
        return {};
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    LRESULT copied = 0;
    Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), copied);
    return std::string(text.data());
}

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

HWND Shown(const char* title) {
    HWND window = FindWindowA(nullptr, title);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

BOOL CALLBACK PrintControl(HWND child, LPARAM) {
    const std::string kind = ClassOf(child);
    LRESULT checked = 0;
    if (kind == "Button") {
        Send(child, BM_GETCHECK, 0, 0, checked);
    }
    std::printf("%d\t%s\t%d\t%d\t%s\n", GetDlgCtrlID(child), kind.c_str(),
                IsWindowEnabled(child) ? 1 : 0, static_cast<int>(checked),
                Escaped(Text(child)).c_str());
    return TRUE;
}

int Controls(const char* title) {
    const HWND window = Shown(title);
    if (window == nullptr) {
        std::fprintf(stderr, "no window '%s'\n", title);
        return 1;
    }
    EnumChildWindows(window, PrintControl, 0);
    return 0;
}

int List(const char* title, int id) {
    const HWND window = Shown(title);
    const HWND list = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (list == nullptr) {
        std::fprintf(stderr, "no list %d in '%s'\n", id, title);
        return 1;
    }
    LRESULT extent = 0, top = 0, count = 0;
    if (!Send(list, LB_GETHORIZONTALEXTENT, 0, 0, extent) ||
        !Send(list, LB_GETTOPINDEX, 0, 0, top) || !Send(list, LB_GETCOUNT, 0, 0, count)) {
        std::fprintf(stderr, "the list does not answer\n");
        return 1;
    }
    RECT client{};
    GetClientRect(list, &client);
    std::printf("extent %ld\ntop %ld\nwidth %ld\n", static_cast<long>(extent),
                static_cast<long>(top), static_cast<long>(client.right));
    // The lines themselves are read through the clipboard: Wine's list box
    // fails LB_GETTEXT from another process.
    std::printf("count %ld\n", static_cast<long>(count));
    return 0;
}

int Rect(const char* title, int id) {
    const HWND window = Shown(title);
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    RECT r{};
    RECT client{};
    if (control == nullptr || !GetWindowRect(control, &r) || !GetClientRect(control, &client)) {
        std::fprintf(stderr, "no control %d in '%s'\n", id, title);
        return 1;
    }
    std::printf("%ld %ld %ld %ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2,
                client.right, r.left, r.top);
    return 0;
}

// The font a dialog template names, made as the dialog manager makes it.
int TextWidth(const char* face, int points) {
    const HDC screen = GetDC(nullptr);
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    const HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, face);
    const HGDIOBJ previous = SelectObject(screen, font);
    long widest = 0;
    char line[65536];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
            --n;
        }
        SIZE size{};
        GetTextExtentPoint32A(screen, line, static_cast<int>(n), &size);
        widest = size.cx > widest ? size.cx : widest;
    }
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    std::printf("%ld %d\n", widest, GetSystemMetrics(SM_CXBORDER));
    return 0;
}

int Clipboard() {
    if (!OpenClipboard(nullptr)) {
        std::fprintf(stderr, "the clipboard does not open\n");
        return 1;
    }
    const HANDLE data = GetClipboardData(CF_TEXT);
    const char* text = data != nullptr ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (text != nullptr) {
        std::fputs(Escaped(text).c_str(), stdout);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text != nullptr ? 0 : 1;
}

BOOL CALLBACK PrintText(HWND child, LPARAM) {
    if (ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        std::printf("Static\ticon\n");
        return TRUE;
    }
    const std::string text = Text(child);
    if (!text.empty()) {
        std::printf("%s\t%s\n", ClassOf(child).c_str(), Escaped(text).c_str());
    }
    return TRUE;
}

int Box(const char* title) {
    const HWND window = Shown(title);
    if (window == nullptr) {
        std::fprintf(stderr, "no window '%s'\n", title);
        return 1;
    }
    std::printf("caption\t%s\n", Escaped(Text(window)).c_str());
    EnumChildWindows(window, PrintText, 0);
    return 0;
}

int Window(const char* className) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass) == 0) {
        return 1;
    }
    const HWND window = CreateWindowExA(0, className, "Norvanta", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                        100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    char c = 0;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
    }
    DestroyWindow(window);
    return 0;
}

} // namespace

// The run lock as a run of the programs holds it: an exclusive lock on the
// byte at 2^32 of the file.
int HoldLock(const char* path) {
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    at.OffsetHigh = 1;
    if (file == INVALID_HANDLE_VALUE ||
        !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        std::fprintf(stderr, "cannot lock %s\n", path);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
    CloseHandle(file);
    return 0;
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "controls" && argc == 3) {
        return Controls(argv[2]);
    }
    if (command == "list" && argc == 4) {
        return List(argv[2], std::atoi(argv[3]));
    }
    if (command == "rect" && argc == 4) {
        return Rect(argv[2], std::atoi(argv[3]));
    }
    if (command == "textwidth" && argc == 4) {
        return TextWidth(argv[2], std::atoi(argv[3]));
    }
    if (command == "clipboard" && argc == 2) {
        return Clipboard();
    }
    if (command == "box" && argc == 3) {
        return Box(argv[2]);
    }
    if (command == "exists" && argc == 3) {
        return Shown(argv[2]) != nullptr ? 0 : 1;
    }
    if (command == "window" && argc == 3) {
        return Window(argv[2]);
    }
    if (command == "holdlock" && argc == 3) {
        return HoldLock(argv[2]);
    }
    std::fprintf(
        stderr,
        "usage: nrv_dialog_probe controls|list|rect|textwidth|clipboard|box|exists|window|holdlock "
        "...\n");
    return 2;
}
