// Windows of another X client, for the companion-window check: a top-level
// window with the WM_CLASS it is given, optionally reparented into a frame
// the way a window manager does. Also a window of one colour that covers a
// part of the screen until it is removed, a grab of the whole server, which
// leaves every other client waiting, and the close request that a window
// manager sends when the user clicks a window's close box.
#pragma once

#include <cstdint>
#include <string>
#include <xcb/xcb.h>

namespace nrv::test {

class ForeignWindow {
public:
    ForeignWindow(const std::string& display, const std::string& instance,
                  const std::string& className, bool inFrame = false);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

private:
    xcb_connection_t* connection_;
};

class CoverWindow {
public:
    // Maps a window filled with `rgb` (0xRRGGBB) over the screen's rectangle
    // at `x`, `y`; the server has shown it when this returns.
    CoverWindow(const std::string& display, int x, int y, int width, int height, uint32_t rgb);
    ~CoverWindow();
    CoverWindow(const CoverWindow&) = delete;
    CoverWindow& operator=(const CoverWindow&) = delete;

    // Takes the window away; the server has done so when this returns. What
    // it covered is left to the windows below to paint. Safe to call from
    // another thread than the constructor's.
    void Remove();

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
};

class ServerGrab {
public:
    explicit ServerGrab(const std::string& display);
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* connection_;
};

// Sends WM_DELETE_WINDOW to `window`, as a window manager does for its close box.
void RequestClose(const std::string& display, xcb_window_t window);

} // namespace nrv::test
