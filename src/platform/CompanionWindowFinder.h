// Looks for a main window of the companion product, known by the window class
// names it registers. The dialog asks before every run; the way to look
// depends on the window system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

class CompanionWindowFinder {
public:
    virtual ~CompanionWindowFinder() = default;

    // The first of `classNames`, in their order, that some top-level window
    // carries as its class, whatever its title; none when no window does or
    // the window system cannot be asked.
    virtual std::optional<std::string> FindFirst(const std::vector<std::string>& classNames) = 0;
};

} // namespace platform
