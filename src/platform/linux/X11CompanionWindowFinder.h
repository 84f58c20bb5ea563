// The companion-window check on X11: the class part of a window's WM_CLASS is
// the class name. Every screen's window tree is walked from its root, so a
// window is found whether or not a window manager has reparented it into a
// frame. Without an X display there is nothing to find.
//
// xcb has no time-out of its own, and a server that another client has
// grabbed answers nobody else, so the lookup runs on a worker thread and is
// given up after a bounded wait; it then counts as nothing found.
#pragma once

#include "platform/CompanionWindowFinder.h"

#include <chrono>
#include <string>

namespace platform {

class X11CompanionWindowFinder final : public CompanionWindowFinder {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{2000};

    // `display` names the X display ("" for the one in $DISPLAY).
    explicit X11CompanionWindowFinder(std::string display = {},
                                      std::chrono::milliseconds wait = kDefaultWait);

    std::optional<std::string> FindFirst(const std::vector<std::string>& classNames) override;

    // The class parts of the WM_CLASS of every window on `display`, unsorted;
    // none when the display cannot be opened. Blocks as long as the server
    // does not answer.
    static std::optional<std::vector<std::string>> WindowClasses(const std::string& display);

private:
    std::string display_;
    std::chrono::milliseconds wait_;
};

} // namespace platform
