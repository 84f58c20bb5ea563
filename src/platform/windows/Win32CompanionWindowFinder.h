// The companion-window check on Windows: a top-level window of one of the
// class names, looked up by FindWindowA, whatever its title.
#pragma once

#include "platform/CompanionWindowFinder.h"

namespace platform {

class Win32CompanionWindowFinder final : public CompanionWindowFinder {
public:
    std::optional<std::string> FindFirst(const std::vector<std::string>& classNames) override;
};

} // namespace platform
