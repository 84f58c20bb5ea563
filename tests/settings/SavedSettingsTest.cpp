// The nine saved settings over a store in a temporary folder: defaults, what
// survives a restart, the protected password, and damaged store files.
#include "settings/SavedSettings.h"

#include "settings/CRegUtils.h"
#include "support/OdbcSandbox.h"
#include "support/SettingsText.h"
#include "support/TempStore.h"
#include "support/TreeScan.h"

#include <gtest/gtest.h>

namespace {

using machinestore::ValueType;
using nrv::test::Describe;
using nrv::test::TempStore;
using settings::CRegUtils;
using settings::kSettingsKeyPath;
using settings::LoadSettings;
using settings::SavedSettings;
using settings::SaveSettings;

void ExpectSame(const SavedSettings& actual, const SavedSettings& expected) {
    EXPECT_EQ(Describe(actual), Describe(expected));
}

// These are literals and not values taken from the settings code, so a changed default fails the
// tests. Username, Password, ServerName and DatabaseName are left out because their default is
// empty.
SavedSettings Defaults() {
    SavedSettings s;
    s.FileName = "NrvSQL.sql";
    s.AccessDbName = "Norvanta.mdb";
    s.DsnName = "Norvanta9";
    s.AuthType = 1;
    s.DbType = 1;
    return s;
}

// Each field differs from its default, so a value lost on the way shows up as the default. The
// texts also strain the file format: a space, a two-byte UTF-8 letter, a quote, backslashes and a
// negative number.
SavedSettings Sample() {
    SavedSettings s;
    s.FileName = "/home/ann/upgrade 9.sql";
    s.Username = "sa";
    s.Password = "Pw-7731-\xc3\xa9\"\\";
    s.AuthType = 0;
    s.ServerName = "db01\\SQLEXPRESS";
    s.DatabaseName = "Norvanta";
    s.DsnName = "Norvanta8";
    s.AccessDbName = "/srv/data/old.mdb";
    s.DbType = -1;
    return s;
}

// Fills every field with a wrong value before loading. A field that LoadSettings failed to set
// would then read "stale" or 77, where a fresh object could match an empty default by chance.
SavedSettings Load(TempStore& t) {
    SavedSettings s;
    for (const settings::Setting& setting : settings::kSettings) {
        // A setting points to either a text or a number member; a null text pointer means that the
        // number pointer is the one to use.
        if (setting.text != nullptr) {
            s.*setting.text = "stale";
        } else {
            s.*setting.number = 77;
        }
    }
    LoadSettings(t.store, t.protector, s);
    return s;
}

TEST(SavedSettings, FirstStartGivesEveryDefault) {
    TempStore t;
    ExpectSame(Load(t), Defaults());
    EXPECT_FALSE(std::filesystem::exists(t.MachineFolder())) << "loading writes nothing";
}

TEST(SavedSettings, FirstCloseCreatesTheKeyAndWritesAllNineInOrder) {
    TempStore t;
    SaveSettings(t.store, t.protector, Defaults());
    auto doc = t.Document();
    ASSERT_TRUE(doc);
    std::vector<std::string> keys;
    // The missing parents become keys of their own and are listed before their children. The
    // settings key is therefore the last one, which the use of back() below relies on.
    for (const auto& k : doc->Keys()) {
        keys.push_back(k.path);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"SOFTWARE", "SOFTWARE\\Norvane",
                                              "SOFTWARE\\Norvane\\Norvane SQL Divevi"}));
    // Names and types are compared in stored order, so a reordered setting fails as well as a
    // missing one.
    std::vector<std::pair<std::string, ValueType>> values;
    for (const auto& v : doc->Keys().back().values) {
        values.emplace_back(v.name, v.type);
    }
    using enum ValueType;
    EXPECT_EQ(values, (std::vector<std::pair<std::string, ValueType>>{{"ServerName", Sz},
                                                                      {"DatabaseName", Sz},
                                                                      {"FileName", Sz},
                                                                      {"AccessDbName", Sz},
                                                                      {"Username", Sz},
                                                                      {"Password", Binary},
                                                                      {"AuthType", Dword},
                                                                      {"DbType", Dword},
                                                                      {"DsnName", Sz}}));
}

TEST(SavedSettings, SavedValuesComeBackAtTheNextStart) {
    TempStore t;
    SaveSettings(t.store, t.protector, Sample());
    ExpectSame(Load(t), Sample());
    // A Dword has 32 bits, and -1 must come back signed, not as 4294967295. The fallback is 0, so
    // a missing value cannot pass for the saved one.
    EXPECT_EQ(CRegUtils::ReadDword(t.store, kSettingsKeyPath, "DbType", 0), -1);

    // The second save goes over the first. Its empty password must replace the earlier one, and 0
    // and 1 must replace -1 and 0.
    SavedSettings other = Sample();
    other.DbType = 0;
    other.AuthType = 1;
    other.Password.clear();
    SaveSettings(t.store, t.protector, other);
    ExpectSame(Load(t), other);
}

TEST(SavedSettings, EmptyTextsAreSavedAndComeBackAsDefaults) {
    TempStore t;
    SavedSettings cleared;
    cleared.AuthType = 1;
    cleared.DbType = 2;
    SaveSettings(t.store, t.protector, cleared);
    // An empty text is still written, as its single terminating zero byte. Loading treats it like
    // a missing value, so an emptied FileName comes back as "NrvSQL.sql".
    EXPECT_EQ(t.Document()->FindValue(kSettingsKeyPath, "FileName")->data,
              std::vector<std::uint8_t>{0});
    EXPECT_EQ(t.Document()->FindValue(kSettingsKeyPath, "Password")->type, ValueType::Binary)
        << "an empty password is protected too";
    SavedSettings expected = Defaults();
    // AuthType was saved as 1, which is the default anyway. DbType 2 is the value that shows the
    // numbers were really read from the store.
    expected.DbType = 2;
    ExpectSame(Load(t), expected);
}

TEST(SavedSettings, NumbersStoredAsTextReadAsTheirDefaults) {
    TempStore t;
    SaveSettings(t.store, t.protector, Sample());
    // The text "0" could be converted to 0, and the numbers saved before were -1 and 0. Getting 1
    // for both shows that a value of the wrong type is neither converted nor replaced by the older
    // number.
    ASSERT_TRUE(CRegUtils::WriteString(t.store, kSettingsKeyPath, "DbType", "0"));
    ASSERT_TRUE(CRegUtils::WriteString(t.store, kSettingsKeyPath, "AuthType", "0"));
    SavedSettings expected = Sample();
    expected.DbType = 1;
    expected.AuthType = 1;
    ExpectSame(Load(t), expected);
}

TEST(SavedSettings, PlainTextPasswordIsReadThenReplacedAndIsInClearNowhere) {
    TempStore t(TempStore::UserCopy::UnderHome);
    const std::string password = "Plain-Pw-7731";
    const auto forms = nrv::test::ClearForms(password);
    // Both places are searched, the temporary store folder and the ODBC sandbox, so a password
    // leaking into a data source would be found too.
    const std::vector<std::filesystem::path> written = {t.dir.Path(),
                                                        nrv::test::OdbcSandbox::Instance().Dir()};

    SavedSettings before = Sample();
    // The first save has an empty password, so the clear one can only come from the WriteString
    // below.
    before.Password.clear();
    SaveSettings(t.store, t.protector, before);
    ASSERT_TRUE(CRegUtils::WriteString(t.store, kSettingsKeyPath, "Password", password));
    // Tests the search itself first. If it could not find a clear password, the empty result
    // expected after the save would mean nothing.
    ASSERT_EQ(nrv::test::FilesContainingAny(written, forms),
              std::vector<std::filesystem::path>{t.StoreFile()})
        << "the scan finds a password kept in clear";

    // A password stored as text is accepted as it stands. The next save turns it into a Binary
    // value, and the last load shows that the protected form still opens to the same password.
    SavedSettings loaded = Load(t);
    EXPECT_EQ(loaded.Password, password);
    SaveSettings(t.store, t.protector, loaded);
    EXPECT_EQ(t.Document()->FindValue(kSettingsKeyPath, "Password")->type, ValueType::Binary);
    EXPECT_EQ(nrv::test::FilesContainingAny(written, forms), std::vector<std::filesystem::path>{});
    EXPECT_EQ(Load(t).Password, password);
}

TEST(SavedSettings, APasswordThatCannotBeProtectedStillReplacesThePlainOne) {
    TempStore t;
    ASSERT_TRUE(CRegUtils::WriteString(t.store, kSettingsKeyPath, "Password", "Plain-Pw-7731"));
    // The machine id file named here is never created, so this protector has no identity to
    // protect a password with.
    machinestore::SodiumPasswordProtector noIdentity(t.store, t.dir / "no-machine-id");
    // Only the start of the message is compared; the reason in the brackets is left open.
    EXPECT_NE(SaveSettings(t.store, noIdentity, Sample()).find("The password was not saved ("),
              std::string::npos);
    // A clear password is not worth keeping when the new one cannot be protected, so the value is
    // emptied to zero bytes. The next test shows the other case, where a sealed password stays.
    EXPECT_EQ(t.Document()->FindValue(kSettingsKeyPath, "Password")->data,
              std::vector<std::uint8_t>{});
    EXPECT_EQ(nrv::test::FilesContaining(t.dir.Path(), "Plain-Pw-7731"),
              std::vector<std::filesystem::path>{});
    SavedSettings expected = Sample();
    // The failed password does not stop the save: the other eight settings are stored.
    expected.Password.clear();
    ExpectSame(Load(t), expected);
}

// A key that cannot serve any more (here a link planted in its place) must
// not cost the user the password saved with it: it is kept, and the save
// says why the new one was not.
TEST(SavedSettings, APasswordThatCannotBeProtectedKeepsTheSealedOneAndSaysWhy) {
    TempStore t;
    EXPECT_EQ(SaveSettings(t.store, t.protector, Sample()), "");
    const auto keyFile = t.MachineFolder() / machinestore::SodiumPasswordProtector::kKeyFileName;
    // The link leads to the genuine key, so the key's content is still right. What is refused is
    // the link itself, as the message below confirms.
    std::filesystem::rename(keyFile, t.dir / "moved.key");
    std::filesystem::create_symlink(t.dir / "moved.key", keyFile);
    SavedSettings changed = Sample();
    changed.Password = "Another-Pw-1";
    changed.ServerName = "elsewhere";
    EXPECT_EQ(SaveSettings(t.store, t.protector, changed),
              "The password was not saved (the key file " + keyFile.string() +
                  " is a symbolic link); the one saved before is kept.");

    // Removing a symbolic link leaves its target alone. The real key then returns to its place,
    // because the sealed password can be opened only with it.
    std::filesystem::remove(keyFile);
    std::filesystem::rename(t.dir / "moved.key", keyFile);
    // The server name is the new one, "elsewhere", while the password is still the one from the
    // first save.
    SavedSettings expected = changed;
    expected.Password = Sample().Password;
    ExpectSame(Load(t), expected);
}

TEST(SavedSettings, APasswordThatDoesNotOpenLoadsEmptyAndTheRestIntact) {
    TempStore t;
    SaveSettings(t.store, t.protector, Sample());
    SavedSettings expected = Sample();
    expected.Password.clear();

    // The same store is read with another machine id, as if its files had been copied to a
    // different computer.
    nrv::test::TempDir other("nrvother");
    machinestore::SodiumPasswordProtector otherMachine(
        t.store, other.WriteFile("machine-id", "fedcba9876543210fedcba9876543210\n"));
    // Load() would use the protector of t, so LoadSettings is called directly with the other one.
    SavedSettings loaded;
    LoadSettings(t.store, otherMachine, loaded);
    ExpectSame(loaded, expected);

    // The type is right but the bytes were not made by sealing a password. They must give an empty
    // password and not be passed on as text.
    const std::vector<std::uint8_t> junk{'n', 'r', 'v', 'p', 1, 2, 3};
    ASSERT_TRUE(CRegUtils::WriteBinary(t.store, kSettingsKeyPath, "Password", junk));
    ExpectSame(Load(t), expected);
}

TEST(SavedSettings, ADamagedStoreFileReadsAsDefaultsIsKeptAsideAndTheNextSaveIsGood) {
    // A valid store file is written in a temporary store of its own and kept as text, so that the
    // cases below can cut it at chosen points.
    const std::string good = [] {
        TempStore t;
        SaveSettings(t.store, t.protector, Sample());
        return nrv::test::ReadFile(t.StoreFile());
    }();
    struct Case {
        const char* label;
        std::string content;
    };
    // The second case loses only the closing line, so all its values are still there, yet the file
    // must count as damaged. The binary case gives its length, 10, because a plain C string would
    // stop at the first zero byte; its literal is split so that the E of "ELF" is not taken as a
    // hex digit.
    const Case cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut before its last line", good.substr(0, good.rfind("end"))},
        {"empty", ""},
        {"not a store file", "ServerName=db01\n"},
        {"binary junk", std::string("\x7f"
                                    "ELF\x02\x01\x01\0\0\0",
                                    10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempStore t;
        std::filesystem::create_directories(t.MachineFolder());
        t.dir.WriteFile("machine/machine-store.txt", c.content);

        // Loading falls back to the defaults without touching the file. Setting it aside is left
        // to the save below.
        ExpectSame(Load(t), Defaults());
        EXPECT_EQ(nrv::test::ReadFile(t.StoreFile()), c.content) << "reading changes nothing";

        SavedSettings saved = Sample();
        saved.ServerName = "after-repair";
        SaveSettings(t.store, t.protector, saved);
        ASSERT_TRUE(t.Document());
        ExpectSame(Load(t), saved);

        // Exactly one file is set aside, and it holds the damaged bytes unchanged, even when there
        // were none.
        auto aside = nrv::test::FileNames(t.MachineFolder(), "machine-store.txt.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(nrv::test::ReadFile(t.MachineFolder() / aside.front()), c.content);
    }
}

TEST(SavedSettings, TheRunTakesTheTargetOfTheSavedKind) {
    const SavedSettings saved = Sample();
    // The stored number picks the field that becomes the target: with the sample, 0 gives
    // "/srv/data/old.mdb" and 1 gives "Norvanta8". Numbers outside 0 to 2, here -1 and 3, give no
    // kind and an empty target.
    const struct {
        std::int32_t stored;
        core::DbType kind;
        std::string target;
    } cases[] = {
        {0, core::DbTypeAccess, saved.AccessDbName},
        {1, core::DbTypeDsn, saved.DsnName},
        {2, core::DbTypeSqlServer, saved.ServerName},
        {-1, core::DbTypeNone, ""},
        {3, core::DbTypeNone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SavedSettings fields = saved;
        fields.DbType = c.stored;
        const core::RunRequest run = settings::MakeRunRequest(fields);
        EXPECT_EQ(run.kind, c.kind);
        EXPECT_EQ(run.target, c.target);
        EXPECT_EQ(run.database, saved.DatabaseName);
        // The credentials do not follow the chosen kind: they are marked as SQL Server ones and
        // passed on unchanged even for an Access file or for no kind at all.
        EXPECT_EQ(run.credentialKind, core::DbTypeSqlServer);
        EXPECT_EQ(run.user, saved.Username);
        EXPECT_EQ(run.password, saved.Password);
        EXPECT_EQ(run.authType, saved.AuthType);
        EXPECT_EQ(run.scriptPath, saved.FileName);
    }
}

} // namespace
