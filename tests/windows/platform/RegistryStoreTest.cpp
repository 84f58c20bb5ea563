// The registry utilities over the registry itself, under keys of the test's
// own in HKLM and HKCU: what each read gives, keys made level by level, and a
// user who may not change HKLM keeping values under HKCU.
#include "TestKey.h"
#include "machinestore/windows/RegistryMachineStore.h"
#include "settings/CRegUtils.h"

#include <gtest/gtest.h>

namespace {

using machinestore::KeyAccess;
using machinestore::RegistryMachineStore;
using machinestore::ValueType;
using nrv::test::TestKey;
using settings::CRegUtils;

// Relative to the test's own keys, not to HKLM or HKCU: the store gets those keys as its roots.
constexpr const char* kKey = "SOFTWARE\\Test";

// The store works on two throwaway keys in place of the real hives, so tests can look at each root
// separately through TestKey while CRegUtils goes through the store.
class RegistryStoreTest : public ::testing::Test {
protected:
    // Stores bytes exactly as given under a chosen type, which the typed writers of CRegUtils
    // would not allow, so reads can be tried on unusual data. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void SetRaw(std::string_view name, ValueType type, std::vector<std::uint8_t> data) {
        ASSERT_TRUE(CRegUtils::CreateKeyPath(store, kKey));
        auto key = store.OpenKey(kKey, KeyAccess::Write);
        ASSERT_TRUE(store.SetValue(key, name, type, data));
    }
    // Whether this process is refused a change of the machine key, as a
    // user who is not an administrator is.
    bool MachineRefusesWrites() const {
        HKEY probe = nullptr;
        // An empty subkey name opens the same key again, and access is checked at that moment. The
        // handle inside the TestKey cannot serve as a probe, as it keeps the rights it was opened
        // with before MakeReadOnly.
        const LSTATUS status = ::RegOpenKeyExA(machine.Get(), "", 0, KEY_WRITE, &probe);
        if (status == ERROR_SUCCESS) {
            ::RegCloseKey(probe);
        }
        return status == ERROR_ACCESS_DENIED;
    }

    TestKey machine{HKEY_LOCAL_MACHINE, "Machine"};
    TestKey user{HKEY_CURRENT_USER, "User"};
    // Must stay below both keys: members are built in order of declaration, and this initializer
    // uses their handles.
    RegistryMachineStore store{machine.Get(), user.Get()};
};

TEST_F(RegistryStoreTest, ReadsGiveTheDefaultWheneverTheValueIsNotWhatTheyRead) {
    SetRaw("Digits", ValueType::Sz, {'4', '2', 0});
    SetRaw("Empty", ValueType::Sz, {0});
    // Six bytes with a NUL in the middle: a read as text gives "ab", though the registry holds
    // "cd" as well.
    SetRaw("Cut", ValueType::Sz, {'a', 'b', 0, 'c', 'd', 0});
    SetRaw("Long", ValueType::Binary, {1, 0, 0, 0, 0, 0, 0, 0});
    SetRaw("Four", ValueType::Binary, {1, 0, 0, 0});
    SetRaw("AllOnes", ValueType::Dword, {0xff, 0xff, 0xff, 0xff});
    SetRaw("Number", ValueType::Dword, {0x2a, 0, 0, 0});
    SetRaw("NoBytes", ValueType::Binary, {});
    // Written with the Windows call, past the store. The size 2 counts the letter and its NUL.
    ASSERT_EQ(::RegSetKeyValueA(machine.Get(), kKey, "Expand", REG_EXPAND_SZ, "x", 2),
              ERROR_SUCCESS);

    EXPECT_EQ(CRegUtils::ReadDword(store, kKey, "Digits", 7), 7) << "a text of digits";
    EXPECT_EQ(CRegUtils::ReadDword(store, kKey, "Long", 7), 7) << "more than 4 bytes";
    EXPECT_EQ(CRegUtils::ReadDword(store, kKey, "Four", 7), 7) << "4 bytes, not a number";
    // All 32 bits set read as a signed number give -1, so a stored -1 differs from the default 7
    // here.
    EXPECT_EQ(CRegUtils::ReadDword(store, kKey, "AllOnes", 7), -1);
    // The lowest byte comes first: 2a 00 00 00 is 0x2a, which is 42.
    EXPECT_EQ(CRegUtils::ReadDword(store, kKey, "Number", 7), 42);
    EXPECT_EQ(CRegUtils::ReadDword(store, kKey, "Missing", 7), 7);
    EXPECT_EQ(CRegUtils::ReadDword(store, "SOFTWARE\\Nowhere", "Number", 7), 7);

    // A text that is present but empty counts as no value, so the default wins.
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Empty", "dflt"), "dflt");
    // A null default is allowed and gives an empty string.
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Missing", nullptr), "");
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Number", "dflt"), "dflt");
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Expand", "dflt"), "dflt") << "REG_EXPAND_SZ";
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Cut", "dflt"), "ab") << "ends at the first NUL";
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Digits", "dflt"), "42");

    EXPECT_EQ(CRegUtils::ReadBinary(store, kKey, "Long"),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    // A binary value of no bytes is still a value: the result holds an empty vector, while the
    // text value read below gives no result at all.
    EXPECT_EQ(CRegUtils::ReadBinary(store, kKey, "NoBytes"), std::vector<std::uint8_t>{});
    EXPECT_FALSE(CRegUtils::ReadBinary(store, kKey, "Digits").has_value());
}

TEST_F(RegistryStoreTest, WritesMakeTheKeysOneLevelAtATimeAndReplaceOtherTypes) {
    ASSERT_TRUE(CRegUtils::WriteString(store, "SOFTWARE\\A\\B", "Name", "text"));
    EXPECT_TRUE(machine.Exists("SOFTWARE\\A"));
    EXPECT_EQ(machine.Read("SOFTWARE\\A\\B", "Name").type, static_cast<DWORD>(REG_SZ));
    // The length 5 takes in the closing NUL, which is stored as part of the text; an empty text is
    // therefore stored as one byte.
    EXPECT_EQ(machine.Read("SOFTWARE\\A\\B", "Name").data, std::string("text\0", 5));

    ASSERT_TRUE(CRegUtils::WriteString(store, "SOFTWARE\\A\\B", "Empty", ""));
    EXPECT_EQ(machine.Read("SOFTWARE\\A\\B", "Empty").data, std::string(1, '\0'));

    // Name held a text until now. The number replaces both its type and its data, so reading it as
    // text afterwards falls back to the default.
    ASSERT_TRUE(CRegUtils::WriteDword(store, "SOFTWARE\\A\\B", "Name", -2));
    EXPECT_EQ(machine.Read("SOFTWARE\\A\\B", "Name").type, static_cast<DWORD>(REG_DWORD));
    // -2 is 0xfffffffe, stored lowest byte first. None of the four bytes is NUL, so the plain
    // literal compares in full.
    EXPECT_EQ(machine.Read("SOFTWARE\\A\\B", "Name").data, "\xfe\xff\xff\xff");
    EXPECT_EQ(CRegUtils::ReadString(store, "SOFTWARE\\A\\B", "Name", "dflt"), "dflt");

    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xff};
    ASSERT_TRUE(CRegUtils::WriteBinary(store, "SOFTWARE\\A\\B", "Bytes", bytes));
    EXPECT_EQ(machine.Read("SOFTWARE\\A\\B", "Bytes").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(CRegUtils::ReadBinary(store, "SOFTWARE\\A\\B", "Bytes"), bytes);

    EXPECT_FALSE(user.Exists("SOFTWARE")) << "an administrator's values stay in HKLM";
}

TEST_F(RegistryStoreTest, AUserWhoMayNotChangeHklmKeepsValuesUnderHkcuReadFirst) {
    // Both values must be written while the machine key still accepts writes; the later checks
    // rely on them being there.
    ASSERT_TRUE(CRegUtils::WriteString(store, kKey, "Name", "machine's"));
    ASSERT_TRUE(CRegUtils::WriteString(store, kKey, "Other", "only the machine's"));
    ASSERT_TRUE(machine.MakeReadOnly());
    if (!MachineRefusesWrites()) {
        GTEST_SKIP() << "this Wine grants every registry write; a real Windows user shows it";
    }

    // The machine key already holds this name but refuses the change, so the value goes under the
    // user key and the machine's copy stays as it was.
    EXPECT_TRUE(CRegUtils::WriteString(store, kKey, "Name", "mine"));
    EXPECT_TRUE(CRegUtils::WriteDword(store, "SOFTWARE\\New\\Key", "Count", 3));

    EXPECT_EQ(user.Read(kKey, "Name").data, std::string("mine\0", 5));
    EXPECT_EQ(machine.Read(kKey, "Name").data, std::string("machine's\0", 10));
    EXPECT_FALSE(machine.Exists("SOFTWARE\\New"));
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Name", "dflt"), "mine");
    // Reading goes value by value: Name comes from the user key, while Other, which the user key
    // lacks, is still found in the machine key.
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Other", "dflt"), "only the machine's");
    EXPECT_EQ(CRegUtils::ReadDword(store, "SOFTWARE\\New\\Key", "Count", 0), 3);

    // Without the user's root to fall back on, every write fails and
    // nothing is written.
    RegistryMachineStore machineOnly(machine.Get(), nullptr);
    EXPECT_FALSE(CRegUtils::WriteString(machineOnly, kKey, "Name", "again"));
    EXPECT_FALSE(CRegUtils::WriteString(machineOnly, "SOFTWARE\\Other", "Name", "again"));
    EXPECT_EQ(machine.Read(kKey, "Name").data, std::string("machine's\0", 10));
    EXPECT_FALSE(machine.Exists("SOFTWARE\\Other"));
}

TEST_F(RegistryStoreTest, TheUsersKeyIsReadOnlyWhileTheMachinesCannotBeWritten) {
    // A save once made without the right to change HKLM, and a later one
    // made with it.
    ASSERT_TRUE(CRegUtils::CreateKeyPath(store, kKey));
    // Planted directly under the user key, since the store writes to the machine key as long as it
    // can. The sizes 6 and 5 count the closing NUL.
    ASSERT_EQ(::RegSetKeyValueA(user.Get(), kKey, "Name", REG_SZ, "older", 6), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetKeyValueA(user.Get(), kKey, "OnlyMine", REG_SZ, "mine", 5), ERROR_SUCCESS);
    ASSERT_TRUE(CRegUtils::WriteString(store, kKey, "Name", "later"));
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Name", "dflt"), "later");
    // The user key is passed over even for a value that exists nowhere else, as long as the
    // machine key can be written.
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "OnlyMine", "dflt"), "dflt");

    ASSERT_TRUE(machine.MakeReadOnly());
    if (!MachineRefusesWrites()) {
        GTEST_SKIP() << "this Wine grants every registry write; a real Windows user shows it";
    }
    // With the machine key locked, the same store turns to the user key first, so "older" hides
    // the "later" that is still in the machine key.
    EXPECT_EQ(CRegUtils::ReadString(store, kKey, "Name", "dflt"), "older");
}

} // namespace
