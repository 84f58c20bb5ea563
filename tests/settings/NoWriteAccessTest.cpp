// A user who may not change the machine folder. The checks run in a child
// process: as root it becomes "nobody" first, since root passes every
// permission check; otherwise the folder is made read-only.
#include "settings/CRegUtils.h"
#include "settings/SavedSettings.h"
#include "support/ChildProcess.h"
#include "support/SettingsText.h"
#include "support/TempStore.h"
#include "support/TreeScan.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using machinestore::FileMachineStore;
using machinestore::SodiumPasswordProtector;
using nrv::test::Describe;
using nrv::test::TempStore;
using settings::CRegUtils;
using settings::kSettingsKeyPath;
using settings::SavedSettings;

// Every text field carries the tag, so settings made with two tags differ in all their texts:
// "user" gives the password "Pw-user-5519" and the server "srv-user", "denied" gives others.
// AuthType and DbType are the same for every tag, so only the texts tell which save was read.
SavedSettings Settings(const std::string& tag) {
    SavedSettings s;
    s.FileName = tag + ".sql";
    s.Username = "user-" + tag;
    s.Password = "Pw-" + tag + "-5519";
    s.AuthType = 0;
    s.ServerName = "srv-" + tag;
    s.DatabaseName = "db-" + tag;
    s.DsnName = "dsn-" + tag;
    s.AccessDbName = tag + ".mdb";
    s.DbType = 2;
    return s;
}

// Collects failed checks of a child as text.
class Checks {
public:
    // Failures are kept as text because a gtest failure raised in a child process would not reach
    // the parent. An empty result means that every check passed, which is why the tests compare
    // the child's answer with "".
    void Expect(bool ok, const std::string& what) {
        if (!ok) {
            failures_ += what + "\n";
        }
    }
    void ExpectEq(const std::string& actual, const std::string& expected, const std::string& what) {
        Expect(actual == expected, what + ": got \"" + actual + "\", want \"" + expected + "\"");
    }
    std::string Result() const { return failures_; }

private:
    std::string failures_;
};

class NoWriteAccess : public ::testing::Test {
protected:
    // The order matters: the store is filled and recorded while the folder can still be written,
    // and only then are the rights taken away. Home must exist before it can be given to another
    // user.
    void SetUp() override {
        SaveSettings(t.store, t.protector, Settings("machine"));
        // This name is not one of the saved settings, so SaveSettings never copies it to the
        // user's store. The second test needs that to show a value coming from the machine store.
        ASSERT_TRUE(CRegUtils::WriteString(t.store, kSettingsKeyPath, "OnlyInMachine", "m"));
        machineFile = nrv::test::ReadFile(t.StoreFile());
        machineListing = nrv::test::FileNames(t.MachineFolder());
        std::filesystem::create_directories(t.Home());
        // Another user needs search permission on the top folder to reach anything below it.
        ASSERT_EQ(::chmod(t.dir.Path().c_str(), 0755), 0);
        // As root, the machine folder keeps its mode, and Home goes to "nobody" so that the child
        // can create the user copy there. For any other user, mode 0555 takes the write permission
        // from the owner too.
        if (::geteuid() == 0) {
            passwd* nobody = ::getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            ASSERT_EQ(::chown(t.Home().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        } else {
            ASSERT_EQ(::chmod(t.MachineFolder().c_str(), 0555), 0);
        }
    }
    // A user without root rights cannot delete files from a 0555 folder, so write permission comes
    // back here, before the member t is destroyed.
    void TearDown() override { ::chmod(t.MachineFolder().c_str(), 0755); }

    // Runs `body` as a user who may read the machine folder but not change it.
    std::string AsUnprivilegedUser(const std::function<void(Checks&)>& body) {
        // The rights are dropped in the child alone, so the parent can still inspect and tidy the
        // folder. The returned text is the reason the drop failed, the probe's message or the
        // failed checks.
        return nrv::test::RunInChild([&] {
            if (auto why = nrv::test::DropRootPrivileges(); !why.empty()) {
                return why;
            }
            // O_EXCL makes the open succeed only for a new file, so the unlink removes nothing but
            // the probe. If the probe can be created, the body is not run, since its refused
            // writes would prove nothing.
            auto probe = t.MachineFolder() / "probe";
            int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) {
                ::close(fd);
                ::unlink(probe.c_str());
                return std::string("the machine folder is still writable: the test shows nothing");
            }
            Checks checks;
            body(checks);
            return checks.Result();
        });
    }

    // The names reveal files added or removed, and the content reveals a change made inside the
    // store file.
    void ExpectMachineFolderUntouched() {
        EXPECT_EQ(nrv::test::ReadFile(t.StoreFile()), machineFile);
        EXPECT_EQ(nrv::test::FileNames(t.MachineFolder()), machineListing);
    }

    TempStore t;
    std::string machineFile;
    std::vector<std::string> machineListing;
};

TEST_F(NoWriteAccess, WritesFailNothingIsWrittenAndReadsAreUnharmed) {
    EXPECT_EQ(
        AsUnprivilegedUser([&](Checks& c) {
            // No user folder is given here, unlike in the next test, so a refused write has
            // nowhere else to land.
            FileMachineStore store(t.MachineFolder());
            SodiumPasswordProtector protector(store, t.MachineIdFile());
            const std::vector<std::uint8_t> bytes{1, 2};
            c.Expect(!CRegUtils::CreateKeyPath(store, "SOFTWARE\\Other"), "CreateKeyPath new");
            c.Expect(CRegUtils::CreateKeyPath(store, kSettingsKeyPath),
                     "an existing path needs only read access");
            c.Expect(!CRegUtils::WriteString(store, kSettingsKeyPath, "ServerName", "x"),
                     "WriteString");
            c.Expect(!CRegUtils::WriteDword(store, kSettingsKeyPath, "AuthType", 1), "WriteDword");
            c.Expect(!CRegUtils::WriteBinary(store, kSettingsKeyPath, "Password", bytes),
                     "WriteBinary");
            c.Expect(!CRegUtils::WriteDword(store, "SOFTWARE\\Other\\Deeper", "N", 1), "new path");
            // The "denied" texts differ from the "machine" ones, so the load below would show any
            // value that got through.
            settings::SaveSettings(store, protector, Settings("denied"));

            SavedSettings loaded;
            settings::LoadSettings(store, protector, loaded);
            c.ExpectEq(Describe(loaded), Describe(Settings("machine")), "settings read back");
        }),
        "");
    ExpectMachineFolderUntouched();
}

TEST_F(NoWriteAccess, WithAUserCopyValuesLandThereAndAreReadFirst) {
    EXPECT_EQ(
        AsUnprivilegedUser([&](Checks& c) {
            FileMachineStore store(t.MachineFolder(), t.UserFolder());
            SodiumPasswordProtector protector(store, t.MachineIdFile());
            SavedSettings loaded;
            // This load has to come before the save: afterwards the user copy would answer first
            // and hide the machine values.
            settings::LoadSettings(store, protector, loaded);
            c.ExpectEq(Describe(loaded), Describe(Settings("machine")),
                       "machine values read through before the user saved");

            settings::SaveSettings(store, protector, Settings("user"));
            settings::LoadSettings(store, protector, loaded);
            c.ExpectEq(Describe(loaded), Describe(Settings("user")), "user copy read first");
            c.ExpectEq(CRegUtils::ReadString(store, kSettingsKeyPath, "OnlyInMachine", ""), "m",
                       "a value the copy lacks comes from the machine store");

            // The user's file is parsed directly, because a read through the store could be
            // answered by the machine values and hide an empty copy.
            auto copy = nrv::test::ParseStoreFile(t.UserFolder());
            c.Expect(copy && copy->FindValue(kSettingsKeyPath, "ServerName") != nullptr,
                     "the user copy holds the values");
            c.Expect(nrv::test::ModeOf(t.UserFolder()) == 0700, "user copy folder is private");
            c.Expect(nrv::test::ModeOf(t.UserFolder() / FileMachineStore::kStoreFileName) == 0600,
                     "user copy file is private");
            c.Expect(nrv::test::ModeOf(t.UserFolder() / SodiumPasswordProtector::kKeyFileName) ==
                         0600,
                     "its key is as private as the copy");
            c.Expect(nrv::test::FilesContainingAny({t.dir.Path()},
                                                   nrv::test::ClearForms(Settings("user").Password))
                         .empty(),
                     "the password is in clear nowhere");
        }),
        "");
    ExpectMachineFolderUntouched();
}

} // namespace
