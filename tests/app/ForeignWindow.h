// Windows of another X client, for the companion-window check: a top-level
// window with the WM_CLASS it is given, optionally reparented into a frame
// the way a window manager does. Also a grab of the whole server, which
// leaves every other client waiting, and the close request that a window
// manager sends when the user clicks a window's close box.
#pragma once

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
