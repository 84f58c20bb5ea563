/*
 * Asks Windows for each class name in list order and returns the first that has a window, so
 * earlier names win; an empty list gives nullopt, as does no match.
 */
#include "platform/windows/Win32CompanionWindowFinder.h"

#include "platform/CompanionWindowFinderFactory.h"

#include <memory>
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

std::unique_ptr<CompanionWindowFinder> CreateCompanionWindowFinder() {
    return std::make_unique<Win32CompanionWindowFinder>();
}

} // namespace platform
