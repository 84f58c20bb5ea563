// Password protection: what opens, what does not (another machine, damage,
// another key), and where the key is kept and who may read it.
#include "support/TempStore.h"
#include "support/TreeScan.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using machinestore::FileMachineStore;
using machinestore::SodiumPasswordProtector;
using nrv::test::ModeOf;
using nrv::test::TempStore;

// Copies the store folder as someone moving it to another machine would.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The parent of the target has to exist already. The key file travels with the rest of the
    // folder.
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

TEST(SodiumPasswordProtector, OpensWhatItSealedAndNothingShowsInClear) {
    TempStore t;
    // The explicit length 4 keeps the NUL inside the third password: built from the bare literal
    // it would end after "a". The others cover no text at all, an ordinary password and one of
    // 5000 bytes.
    for (const std::string& password : {std::string(), std::string("s3cret-Pa55"),
                                        std::string("a\0b\xff", 4), std::string(5000, 'p')}) {
        SCOPED_TRACE(password.size());
        auto sealed = t.protector.Protect(password);
        ASSERT_TRUE(sealed);
        ASSERT_GE(sealed->size(), 5u);
        EXPECT_EQ(std::string(sealed->begin(), sealed->begin() + 5), std::string("nrvp\x01", 5))
            << "a small header with the format version";
        EXPECT_EQ(t.protector.Unprotect(*sealed), password);
        // An empty string is found at position 0 of anything, so the search below would fail for
        // the empty password without meaning a leak.
        if (!password.empty()) {
            std::string bytes(sealed->begin(), sealed->end());
            EXPECT_EQ(bytes.find(password), std::string::npos);
            EXPECT_NE(t.protector.Protect(password), sealed) << "a fresh nonce every time";
        }
    }
}

// The protection needs only the folders of a store: any source of them
// works, and the key lands in the folder changes go to.
class OneFolder final : public machinestore::KeyFolders {
public:
    explicit OneFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<WriteTarget> PrepareWriteTarget() const noexcept override {
        // Asks for a key only its owner can use (0600); a gid of -1 is the value chown takes as
        // "leave the group alone".
        return WriteTarget{folder_, 0600, static_cast<gid_t>(-1)};
    }
    std::vector<std::filesystem::path> ReadFolders() const override { return {folder_}; }

private:
    std::filesystem::path folder_;
};

TEST(SodiumPasswordProtector, TakesTheFoldersOfAnyStoreThatHasThem) {
    TempStore t;
    nrv::test::TempDir folder("nrvkeys");
    const OneFolder keys(folder.Path());
    // The machine id file is the one t uses, so the two protectors differ in their key folder
    // alone and the refusal at the end cannot come from the identity.
    SodiumPasswordProtector protector(keys, t.MachineIdFile());
    auto sealed = protector.Protect("s3cret-Pa55");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(std::filesystem::exists(folder / "password.key"));
    EXPECT_EQ(protector.Unprotect(*sealed), "s3cret-Pa55");
    EXPECT_FALSE(t.protector.Unprotect(*sealed)) << "another folder holds another key";
}

// Opening needs both the key file and the machine id used for sealing. Three protectors read the
// same copied folder and differ only in the id file: another id, the original one, none. The
// second opens, so the first refusal comes from the identity and not from a bad copy.
TEST(SodiumPasswordProtector, ACopyTakenToAnotherMachineDoesNotOpen) {
    TempStore t;
    auto sealed = t.protector.Protect("s3cret-Pa55");
    ASSERT_TRUE(sealed);

    nrv::test::TempDir elsewhere("nrvother");
    // Protect has to come first: it makes the key file, and the copy must carry it.
    CopyFolder(t.MachineFolder(), elsewhere / "machine");
    FileMachineStore copied(elsewhere / "machine");
    auto otherId = elsewhere.WriteFile("machine-id", "fedcba9876543210fedcba9876543210\n");
    SodiumPasswordProtector onOtherMachine(copied, otherId);
    EXPECT_FALSE(onOtherMachine.Unprotect(*sealed));

    SodiumPasswordProtector sameIdentity(copied, t.MachineIdFile());
    EXPECT_EQ(sameIdentity.Unprotect(*sealed), "s3cret-Pa55") << "the copy itself is intact";

    SodiumPasswordProtector noIdentity(copied, elsewhere / "missing-machine-id");
    EXPECT_FALSE(noIdentity.Unprotect(*sealed));
    EXPECT_FALSE(noIdentity.Protect("x"));
}

TEST(SodiumPasswordProtector, DamagedFormsAndAnotherKeyDoNotOpen) {
    TempStore t;
    auto sealed = t.protector.Protect("s3cret-Pa55");
    ASSERT_TRUE(sealed);
    for (std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{5}, std::size_t{29},
                           std::size_t{45}, sealed->size() - 1}) {
        // A fresh copy each round, so exactly one bit differs from the good form. Offsets 0 and 4
        // are the ends of the five-byte header, and 5 is the first byte after it.
        auto damaged = *sealed;
        damaged[at] ^= 0x01;
        EXPECT_FALSE(t.protector.Unprotect(damaged)) << "byte " << at << " changed";
    }
    EXPECT_FALSE(
        t.protector.Unprotect(std::vector<std::uint8_t>(sealed->begin(), sealed->end() - 1)));
    // Twenty bytes still hold the whole header and 15 bytes more, so a correct start is not
    // enough.
    EXPECT_FALSE(
        t.protector.Unprotect(std::vector<std::uint8_t>(sealed->begin(), sealed->begin() + 20)));
    EXPECT_FALSE(t.protector.Unprotect({}));

    auto keyFile = t.MachineFolder() / SodiumPasswordProtector::kKeyFileName;
    // The new key has the right length, 32 bytes, so the refusal has to come from its content and
    // not from a size check.
    t.dir.WriteFile("machine/" + std::string(SodiumPasswordProtector::kKeyFileName),
                    std::string(32, 'k'));
    ASSERT_EQ(std::filesystem::file_size(keyFile), 32u);
    EXPECT_FALSE(t.protector.Unprotect(*sealed)) << "a replaced key file";
}

TEST(SodiumPasswordProtector, KeyIsMadeOnFirstUseWithTheStoreFilesPermissions) {
    TempStore t;
    auto keyFile = t.MachineFolder() / SodiumPasswordProtector::kKeyFileName;
    EXPECT_FALSE(t.protector.Unprotect(std::vector<std::uint8_t>(64, 0)));
    EXPECT_FALSE(std::filesystem::exists(keyFile)) << "opening never creates a key";

    // A store file an administrator restricted to a group: the key follows it.
    std::filesystem::create_directories(t.MachineFolder());
    t.dir.WriteFile("machine/" + std::string(FileMachineStore::kStoreFileName),
                    "nrvsqldivevi-store 1\nend\n");
    // The mode has to be set before the first Protect, since the key takes its permissions from
    // the store file when it is made. 0640 differs from an owner-only 0600, so a fixed private
    // mode would fail the check below.
    ASSERT_EQ(::chmod(t.StoreFile().c_str(), 0640), 0);
    auto first = t.protector.Protect("one");
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::filesystem::exists(keyFile));
    EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
    EXPECT_EQ(ModeOf(keyFile), 0640u);

    std::string key = nrv::test::ReadFile(keyFile);
    ASSERT_TRUE(t.protector.Protect("two-Zq81"));
    EXPECT_EQ(nrv::test::ReadFile(keyFile), key) << "the key is made once, then reused";
    EXPECT_EQ(t.protector.Unprotect(*first), "one");
    EXPECT_TRUE(
        nrv::test::FilesContainingAny({t.dir.Path()}, nrv::test::ClearForms("two-Zq81")).empty());
}

// A key file that is a link, or not a file of 32 bytes, is never followed,
// read or replaced, and Protect says why nothing was sealed.
TEST(SodiumPasswordProtector, AKeyFileThatCannotServeIsReportedAndNeverFollowed) {
    TempStore t;
    auto sealed = t.protector.Protect("s3cret-Pa55");
    ASSERT_TRUE(sealed);
    const auto keyFile = t.MachineFolder() / SodiumPasswordProtector::kKeyFileName;
    const auto planted = t.dir.Path() / "planted.key";
    // Moving the key aside keeps its bytes, so the first case links to a key that would open the
    // sealed form if the link were followed.
    std::filesystem::rename(keyFile, planted);
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a link to the real key", [&] { std::filesystem::create_symlink(planted, keyFile); },
         " is a symbolic link"},
        {"a link to nowhere",
         [&] { std::filesystem::create_symlink(t.dir.Path() / "nowhere.key", keyFile); },
         " is a symbolic link"},
        {"a folder", [&] { std::filesystem::create_directory(keyFile); }, " is not a file of 32"},
        {"a short file", [&] { t.dir.WriteFile("machine/password.key", "short"); },
         " is not a file of 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_FALSE(t.protector.Protect("new-pw"));
        EXPECT_NE(t.protector.ProtectError().find(keyFile.string() + c.reason), std::string::npos)
            << t.protector.ProtectError();
        EXPECT_FALSE(t.protector.Unprotect(*sealed)) << "the key was read through it";
        // Creating a key through the dangling link would make this file appear.
        EXPECT_FALSE(std::filesystem::exists(t.dir.Path() / "nowhere.key"));
        // Removes the link and not its target, so the planted key survives and the next case finds
        // the path free.
        std::filesystem::remove(keyFile);
    }
    std::filesystem::rename(planted, keyFile);
    EXPECT_EQ(t.protector.Unprotect(*sealed), "s3cret-Pa55");
}

} // namespace
