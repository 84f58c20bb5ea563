// The machine store over files in a temporary folder: keys and typed values,
// the rights a key was opened with, and what lands on disk.
#include "support/TempStore.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using machinestore::KeyAccess;
using machinestore::StoreKey;
using machinestore::ValueType;
using nrv::test::ModeOf;
using nrv::test::TempStore;

// A view of the characters without a terminating NUL, so Text("abc") is 3 bytes. It owns nothing:
// the characters must outlive the span.
std::span<const std::uint8_t> Text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class FileMachineStoreTest : public ::testing::Test {
protected:
    // Creates "A\B" one level at a time, the only way the store makes keys.
    StoreKey MakeAB() {
        // The root has to be opened for writing, because a parent opened for reading refuses new
        // keys. The handle returned for B can set values at once, without reopening the key.
        StoreKey root = t.store.OpenKey("", KeyAccess::Write);
        StoreKey a = t.store.CreateSubKey(root, "A");
        return t.store.CreateSubKey(a, "B");
    }
    TempStore t;
};

TEST_F(FileMachineStoreTest, KeysExistOnlyOnceCreatedUnderAnOpenParent) {
    // These checks run before anything creates A: opening a missing key fails even with write
    // access, so opening never creates one.
    EXPECT_FALSE(t.store.OpenKey("A", KeyAccess::Read).IsOpen());
    EXPECT_FALSE(t.store.OpenKey("A", KeyAccess::Write).IsOpen());
    EXPECT_TRUE(t.store.OpenKey("", KeyAccess::Read).IsOpen()) << "the root always exists";

    StoreKey root = t.store.OpenKey("", KeyAccess::Read);
    EXPECT_FALSE(t.store.CreateSubKey(root, "A").IsOpen()) << "parent opened for reading only";
    StoreKey writableRoot = t.store.OpenKey("", KeyAccess::Write);
    EXPECT_FALSE(t.store.CreateSubKey(writableRoot, "A\\B").IsOpen()) << "one level at a time";
    EXPECT_FALSE(t.store.CreateSubKey(writableRoot, "").IsOpen());

    ASSERT_TRUE(MakeAB().IsOpen());
    EXPECT_TRUE(t.store.OpenKey("A\\B", KeyAccess::Read).IsOpen());
    EXPECT_TRUE(t.store.OpenKey("a\\b\\", KeyAccess::Write).IsOpen())
        << "names ignore case; a trailing backslash names the same key";
    // Only the trailing backslash is forgiven. A doubled one in the middle leaves an empty name
    // between A and B, and the path is refused.
    EXPECT_FALSE(t.store.OpenKey("A\\\\B", KeyAccess::Read).IsOpen());
}

TEST_F(FileMachineStoreTest, ValuesNeedTheRightAccessAndTheirType) {
    StoreKey created = MakeAB();
    const std::array<std::uint8_t, 4> four{1, 2, 3, 4};
    EXPECT_TRUE(t.store.SetValue(created, "N", ValueType::Dword, four));
    // Five bytes do not fit a Dword, which the line above stored from four.
    EXPECT_FALSE(t.store.SetValue(created, "N", ValueType::Dword, Text("12345")));

    StoreKey reading = t.store.OpenKey("A\\B", KeyAccess::Read);
    EXPECT_FALSE(t.store.SetValue(reading, "N", ValueType::Dword, four));
    StoreKey writing = t.store.OpenKey("A\\B", KeyAccess::Write);
    EXPECT_FALSE(t.store.QueryValue(writing, "N")) << "a key opened to write is not read";
    StoreKey root = t.store.OpenKey("", KeyAccess::Write);
    EXPECT_FALSE(t.store.SetValue(root, "N", ValueType::Dword, four)) << "the root holds keys only";

    // A text always keeps its terminating NUL, added when the caller left it off.
    ASSERT_TRUE(t.store.SetValue(writing, "S", ValueType::Sz, Text("abc")));
    // A new handle is needed here: `reading` was opened before S was written and answers from the
    // file as it was then.
    StoreKey fresh = t.store.OpenKey("A\\B", KeyAccess::Read);
    auto info = t.store.QueryValue(fresh, "s");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, ValueType::Sz);
    // Three characters plus the added NUL make 4. The lookup by "s" also shows that value names
    // ignore case.
    EXPECT_EQ(info->size, 4u);
    std::array<std::uint8_t, 3> small{};
    // Three bytes would hold "abc" without its NUL, yet the query fails rather than cut the value
    // short.
    EXPECT_FALSE(t.store.QueryValue(fresh, "S", small)) << "data longer than the buffer";
    std::array<std::uint8_t, 8> big{};
    ASSERT_TRUE(t.store.QueryValue(fresh, "S", big));
    EXPECT_EQ(std::string(big.begin(), big.begin() + 4), std::string("abc\0", 4));
}

TEST_F(FileMachineStoreTest, AKeyOpenedForReadingAnswersFromOneMomentOfTheFile) {
    StoreKey created = MakeAB();
    ASSERT_TRUE(t.store.SetValue(created, "S", ValueType::Sz, Text("old")));
    StoreKey reading = t.store.OpenKey("A\\B", KeyAccess::Read);
    ASSERT_TRUE(t.store.SetValue(created, "S", ValueType::Sz, Text("newer")));
    // The lengths tell the two texts apart: "old" is 3 + 1 = 4 bytes, "newer" is 5 + 1 = 6. The
    // handle opened before the second write still gives 4, a new one gives 6.
    EXPECT_EQ(t.store.QueryValue(reading, "S")->size, 4u);
    EXPECT_EQ(t.store.QueryValue(t.store.OpenKey("A\\B", KeyAccess::Read), "S")->size, 6u);
}

TEST_F(FileMachineStoreTest, FilesGetTheMachineWidePermissionsAndKeepChangedOnes) {
    StoreKey created = MakeAB();
    ASSERT_TRUE(t.store.SetValue(created, "S", ValueType::Sz, Text("x")));
    EXPECT_EQ(ModeOf(t.MachineFolder()), 0755u);
    EXPECT_EQ(ModeOf(t.StoreFile()), 0644u);

    // 0640 differs from the 0644 a new store file gets, so a save that fell back to the default
    // mode would show.
    ASSERT_EQ(::chmod(t.StoreFile().c_str(), 0640), 0);
    ASSERT_TRUE(t.store.SetValue(created, "S", ValueType::Sz, Text("y")));
    EXPECT_EQ(ModeOf(t.StoreFile()), 0640u) << "a mode an administrator chose survives a save";
    EXPECT_EQ(t.store.PrepareWriteTarget()->fileMode, 0640u);
}

TEST_F(FileMachineStoreTest, ATemporaryFileLeftByADeadWriterIsRemovedByTheNextWrite) {
    StoreKey created = MakeAB();
    // The leftover is named after the store file, with ".tmp" and six more characters behind it,
    // and lies in the same folder.
    std::string leftover =
        std::string(machinestore::FileMachineStore::kStoreFileName) + ".tmpAbC123";
    t.dir.WriteFile("machine/" + leftover, "half a file");
    ASSERT_TRUE(t.store.SetValue(created, "S", ValueType::Sz, Text("x")));
    EXPECT_FALSE(std::filesystem::exists(t.MachineFolder() / leftover));
    // The full listing also shows that the write left no temporary file of its own, while the lock
    // file stays after the write.
    EXPECT_EQ(nrv::test::FileNames(t.MachineFolder()),
              (std::vector<std::string>{"machine-store.lock", "machine-store.txt"}));
}

TEST_F(FileMachineStoreTest, ALockFileThatIsALinkOrAFifoIsNeverOpened) {
    StoreKey created = MakeAB();
    ASSERT_TRUE(t.store.SetValue(created, "S", ValueType::Sz, Text("before")));
    const auto lock = t.MachineFolder() / machinestore::FileMachineStore::kLockFileName;
    // The target does not exist and lies outside the machine folder, so an open that followed the
    // link and created the file would leave visible proof.
    const auto target = t.dir.Path() / "made-through-the-link";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"a link to a file that does not exist",
         [&] { std::filesystem::create_symlink(target, lock); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the lock file of the first write, then the link of the first case; otherwise
        // planting fails because the name is taken. Removing a link leaves its target alone.
        std::filesystem::remove(lock);
        c.plant();
        EXPECT_FALSE(t.store.SetValue(created, "S", ValueType::Sz, Text("after")));
        EXPECT_FALSE(std::filesystem::exists(target)) << "created through the link";
        // "before" takes 6 + 1 = 7 bytes and "after" would take 6, so 7 means the refused write
        // left the old value in place.
        EXPECT_EQ(t.store.QueryValue(t.store.OpenKey("A\\B", KeyAccess::Read), "S")->size, 7u);
    }
}

TEST(FileMachineStoreFolders, UserCopyComesFromThePasswordDatabaseNotHome) {
    const char* old = std::getenv("HOME");
    // The text is copied before HOME changes, since setenv may invalidate the pointer getenv
    // returned.
    std::string saved = old != nullptr ? old : "";
    ::setenv("HOME", "/nonexistent/elsewhere", 1);
    // The folder is asked for while HOME points elsewhere. HOME is put back before the first
    // ASSERT, so a failure cannot leave the false path to later tests.
    auto folder = machinestore::FileMachineStore::UserCopyFolder();
    ::setenv("HOME", saved.c_str(), 1);

    // The expected path starts from the home directory in the effective user's password entry; a
    // user without an entry fails the test here, before the pointer is used.
    passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, std::filesystem::path(me->pw_dir) / ".local/share/nrvsqldivevi");
}

} // namespace
