// The registry utilities over a store in a temporary folder: defaults on every
// kind of failed read, types that do not mix, and key paths made level by level.
#include "settings/CRegUtils.h"

#include "support/TempStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using machinestore::KeyAccess;
using machinestore::ValueType;
using nrv::test::TempStore;
using settings::CRegUtils;

// Runs the registry utilities against a temporary store and checks both what they return and what
// the store then holds. SetRaw plants values with a chosen type and chosen bytes, so that reads
// meet data the utilities would not write themselves. The write tests go the other way: they store
// through the utilities and then look at the type, size and bytes in the store. The last test
// follows how key paths are made, through the list that KeyPaths returns.
constexpr const char* kKey = "SOFTWARE\\Test";

class CRegUtilsTest : public ::testing::Test {
protected:
    // Sets a value directly in the store, bypassing what the utilities would store.
    void SetRaw(std::string_view name, ValueType type, std::vector<std::uint8_t> data) {
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // runs on.
        ASSERT_TRUE(CRegUtils::CreateKeyPath(t.store, kKey));
        auto key = t.store.OpenKey(kKey, KeyAccess::Write);
        ASSERT_TRUE(t.store.SetValue(key, name, type, data));
    }
    std::vector<std::string> KeyPaths() const {
        std::vector<std::string> paths;
        // Without a document the list stays empty, just as for a document without keys.
        if (auto doc = t.Document()) {
            for (const auto& k : doc->Keys()) {
                paths.push_back(k.path);
            }
        }
        return paths;
    }
    // googletest builds a new fixture object for each test, so no test sees keys left by another.
    TempStore t;
};

TEST_F(CRegUtilsTest, ReadsGiveTheDefaultWheneverTheValueIsNotWhatTheyRead) {
    // The bytes are given as stored: texts with their closing NUL, numbers with the low byte
    // first, so 2a 00 00 00 reads as 42.
    SetRaw("Digits", ValueType::Sz, {'4', '2', 0});
    SetRaw("Empty", ValueType::Sz, {0});
    SetRaw("Cut", ValueType::Sz, {'a', 'b', 0, 'c', 'd', 0});
    SetRaw("Long", ValueType::Binary, {1, 0, 0, 0, 0, 0, 0, 0});
    SetRaw("Four", ValueType::Binary, {1, 0, 0, 0});
    SetRaw("AllOnes", ValueType::Dword, {0xff, 0xff, 0xff, 0xff});
    SetRaw("Number", ValueType::Dword, {0x2a, 0, 0, 0});
    SetRaw("NoBytes", ValueType::Binary, {});

    // The default 7 equals none of the planted numbers, so a 7 proves the default was used. "Four"
    // would read as 1 if its type were ignored.
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Digits", 7), 7) << "a text of digits";
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Long", 7), 7) << "more than 4 bytes";
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Four", 7), 7) << "4 bytes, not a number";
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "AllOnes", 7), -1);
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Number", 7), 42);
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Missing", 7), 7);
    EXPECT_EQ(CRegUtils::ReadDword(t.store, "SOFTWARE\\Nowhere", "Number", 7), 7);

    // A stored text that is empty counts as not set and gives the default; a null default stands
    // for the empty text.
    EXPECT_EQ(CRegUtils::ReadString(t.store, kKey, "Empty", "dflt"), "dflt");
    EXPECT_EQ(CRegUtils::ReadString(t.store, kKey, "Missing", nullptr), "");
    EXPECT_EQ(CRegUtils::ReadString(t.store, kKey, "Number", "dflt"), "dflt");
    EXPECT_EQ(CRegUtils::ReadString(t.store, kKey, "Cut", "dflt"), "ab") << "ends at the first NUL";
    EXPECT_EQ(CRegUtils::ReadString(t.store, kKey, "Digits", nullptr), "42");
    EXPECT_EQ(CRegUtils::ReadString(t.store, "software\\test", "digits", nullptr), "42")
        << "key paths and value names ignore case";

    EXPECT_EQ(CRegUtils::ReadBinary(t.store, kKey, "Four"),
              (std::vector<std::uint8_t>{1, 0, 0, 0}));
    // A binary value of no bytes is still a value, unlike a missing one, which gives no result at
    // all.
    EXPECT_EQ(CRegUtils::ReadBinary(t.store, kKey, "NoBytes"), std::vector<std::uint8_t>());
    EXPECT_FALSE(CRegUtils::ReadBinary(t.store, kKey, "Digits"));
    EXPECT_FALSE(CRegUtils::ReadBinary(t.store, kKey, "Missing"));
}

TEST_F(CRegUtilsTest, WritesStoreTheirTypeAndReplaceAnotherType) {
    ASSERT_TRUE(CRegUtils::WriteString(t.store, kKey, "Name", ""));
    auto key = t.store.OpenKey(kKey, KeyAccess::Read);
    auto info = t.store.QueryValue(key, "Name");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, ValueType::Sz);
    EXPECT_EQ(info->size, 1u) << "the empty text is its NUL alone";

    ASSERT_TRUE(CRegUtils::WriteString(t.store, kKey, "Name", "text"));
    ASSERT_TRUE(CRegUtils::WriteDword(t.store, kKey, "Name", 5));
    // The name holds one value at a time: the number took the place of "text", so the text read
    // falls back to its default.
    EXPECT_EQ(CRegUtils::ReadString(t.store, kKey, "Name", "dflt"), "dflt");
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Name", 0), 5);
    const std::vector<std::uint8_t> bytes{9, 8, 7};
    ASSERT_TRUE(CRegUtils::WriteBinary(t.store, kKey, "Name", bytes));
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kKey, "Name", 0), 0);
    EXPECT_EQ(CRegUtils::ReadBinary(t.store, kKey, "Name"), bytes);
    ASSERT_TRUE(CRegUtils::WriteDword(t.store, kKey, "Neg", -1));
    auto doc = t.Document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->FindValue(kKey, "Neg")->data,
              (std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}));
    // SOFTWARE was made only as the parent of the key written to, so the values must not have
    // landed in it.
    EXPECT_EQ(doc->Keys().front().values.size(), 0u) << "SOFTWARE itself holds nothing";
}

TEST_F(CRegUtilsTest, CreateKeyPathMakesEachMissingLevelUnderItsParent) {
    ASSERT_TRUE(CRegUtils::CreateKeyPath(t.store, "A"));
    // "A" exists already, so this call adds only the two levels below it.
    ASSERT_TRUE(CRegUtils::CreateKeyPath(t.store, "A\\B\\C\\"));
    EXPECT_EQ(KeyPaths(), (std::vector<std::string>{"A", "A\\B", "A\\B\\C"}))
        << "a trailing backslash adds no level";

    struct stat before {};
    ASSERT_EQ(::stat(t.StoreFile().c_str(), &before), 0);
    // The lower-case path must match the existing keys; otherwise it would add new ones and change
    // the file.
    EXPECT_TRUE(CRegUtils::CreateKeyPath(t.store, "a\\b\\c"));
    EXPECT_TRUE(CRegUtils::CreateKeyPath(t.store, "A\\B"));
    struct stat after {};
    ASSERT_EQ(::stat(t.StoreFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an existing path is not written at all";

    // The C++ literal stands for two backslashes in a row, which leaves a level without a name
    // between them. That is refused, although a single trailing backslash is accepted.
    EXPECT_FALSE(CRegUtils::WriteDword(t.store, "A\\\\D", "N", 1)) << "an empty level";
    EXPECT_FALSE(CRegUtils::WriteDword(t.store, "", "N", 1)) << "the root holds no values";
}

} // namespace
