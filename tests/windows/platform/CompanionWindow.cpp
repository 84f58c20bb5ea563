// A stand-in for a main window of the companion product: registers the window
// class NorvantaMainWnd75, shows a window of it, says "ready" on standard
// output and keeps the window until its standard input ends.
#include <cstdio>
#include <windows.h>

int main() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "NorvantaMainWnd75";
    if (::RegisterClassA(&windowClass) == 0) {
        return 1;
    }
    HWND window = ::CreateWindowExA(0, windowClass.lpszClassName, "Norvanta", WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 2;
    }
    ::ShowWindow(window, SW_SHOW);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
    }
    ::DestroyWindow(window);
    return 0;
}
