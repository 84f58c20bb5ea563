#include "platform/windows/Win32CompanionWindowFinder.h"

#include <windows.h>

namespace platform {

std::optional<std::string>
Win32CompanionWindowFinder::FindFirst(const std::vector<std::string>& classNames) {
    for (const auto& name : classNames) {
        if (::FindWindowA(name.c_str(), nullptr) != nullptr) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace platform
