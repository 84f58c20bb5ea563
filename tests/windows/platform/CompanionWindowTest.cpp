// The companion check with FindWindowA, against a window that another
// program of the same Wine prefix shows: found by its class in the table's
// order, whatever the case of the name, and not found once it is gone.
#include "platform/StreamIo.h"
#include "platform/Subprocess.h"
#include "platform/windows/Win32CompanionWindowFinder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

const std::vector<std::string> kClasses = {"NorvantaMainWnd6",  "NorvantaMainWnd7",
                                           "NorvantaMainWnd8",  "NorvantaMainWnd9",
                                           "NorvantaMainWnd10", "NorvantaMainWnd75"};

std::string HelperPath() {
    char path[MAX_PATH];
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (std::filesystem::path(path).parent_path() / NRV_COMPANION_WINDOW).string();
}

TEST(CompanionWindowTest, FindsTheWindowAnotherProgramShowsByItsClass) {
    platform::Win32CompanionWindowFinder finder;
    EXPECT_EQ(finder.FindFirst(kClasses), std::nullopt);

    std::string error;
    auto helper = platform::Subprocess::Start(HelperPath(), error);
    ASSERT_NE(helper, nullptr) << error;
    char ready[6] = {};
    ASSERT_TRUE(platform::ReadExactly(helper->OutputFd(), ready, 6))
        << "the helper showed no window";

    EXPECT_EQ(finder.FindFirst(kClasses), "NorvantaMainWnd75");
    EXPECT_EQ(finder.FindFirst({"NorvantaMainWnd6", "norvantamainwnd75", "NorvantaMainWnd75"}),
              "norvantamainwnd75")
        << "the first name of the table that a window has, matched without case";
    EXPECT_EQ(finder.FindFirst({"NorvantaMainWnd6", "NorvantaMainWnd7"}), std::nullopt);

    helper->CloseInput();
    EXPECT_EQ(helper->Wait(), "it exited with status 0");
    EXPECT_EQ(finder.FindFirst(kClasses), std::nullopt);
}

} // namespace
