// The companion-window check of this system's window system: X11 on Linux
// (the display in $DISPLAY), the window manager's class table on Windows.
#pragma once

#include "platform/CompanionWindowFinder.h"

#include <memory>

namespace platform {

std::unique_ptr<CompanionWindowFinder> CreateCompanionWindowFinder();

} // namespace platform
