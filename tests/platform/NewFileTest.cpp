// A file made exclusively: whatever is at its path already, a file, a link
// (dangling or not) or a folder, makes it fail and stays as it was.
#include "platform/NewFile.h"

#include "support/TempDir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(NewFileTest, NothingAtThePathIsWrittenThrough) {
    nrv::test::TempDir dir;
    dir.WriteFile("there", "kept");
    fs::create_symlink(dir / "elsewhere", dir / "dangling");
    fs::create_symlink(dir / "there", dir / "link");
    fs::create_directory(dir / "folder");
    for (const char* name : {"there", "dangling", "link", "folder"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(platform::CreateNewFile((dir / name).string()), nullptr);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(nrv::test::ReadFile(dir / "there"), "kept");

    std::FILE* made = platform::CreateNewFile((dir / "new").string());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::fputs("report", made) >= 0 && std::fclose(made) == 0, true);
    EXPECT_EQ(nrv::test::ReadFile(dir / "new"), "report");
}

} // namespace
