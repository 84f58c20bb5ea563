// The companion-window check the dialog asks before every run; the X11 one is
// in this folder, as it talks to the same display as the dialog.
#pragma once

#include "platform/CompanionWindowFinder.h"

namespace app {

using CompanionWindowFinder = platform::CompanionWindowFinder;

} // namespace app
