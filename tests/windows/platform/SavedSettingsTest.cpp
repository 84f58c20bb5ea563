// The nine settings in this machine's registry, the password under DPAPI:
// what one process saves another loads, the password is never stored in
// clear, and a protected form that does not open loads as empty.
#include "settings/SavedSettings.h"

#include "machinestore/MachineServices.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

using nrv::test::ProgramResult;

// The tests and the probe processes all read and write this one key, so tests that use it must not
// run at the same time.
const std::string kKey = "SOFTWARE\\Norvane\\Norvane SQL Divevi";

// The probe program is expected in the same folder as the test program, whatever the current
// directory is.
std::filesystem::path ProgramFolder() {
    char path[MAX_PATH];
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

class SavedSettingsTest : public ::testing::Test {
protected:
    // Only the program's path is quoted; args joins the command line as it stands, so an argument
    // with a space would need quotes from the caller.
    ProgramResult Probe(const std::string& args) {
        return nrv::test::RunProgram(
            nrv::test::QuoteArgument((ProgramFolder() / NRV_SETTINGS_PROBE).string()) + " " + args,
            dir_.Path());
    }
    // Reads the stored bytes past the settings code, closing NUL included for texts. A missing
    // value and one larger than the 4096-byte buffer both come back empty, so callers check for
    // emptiness or size where it matters.
    static std::string RawValue(const std::string& name, DWORD& type) {
        std::string data(4096, '\0');
        DWORD size = static_cast<DWORD>(data.size());
        type = REG_NONE;
        if (::RegGetValueA(HKEY_LOCAL_MACHINE, kKey.c_str(), name.c_str(), RRF_RT_ANY, &type,
                           data.data(), &size) != ERROR_SUCCESS) {
            return {};
        }
        data.resize(size);
        return data;
    }
    nrv::test::TempDir dir_;
};

TEST_F(SavedSettingsTest, WhatOneProcessSavesAnotherLoads) {
    const std::string password = "s3cret-Pa55";
    ProgramResult saved = Probe("save " + password);
    ASSERT_EQ(saved.exitCode, 0u) << saved.err;

    DWORD type = 0;
    const std::string sealed = RawValue("Password", type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_FALSE(sealed.empty());
    // Looks for the password's bytes anywhere in the stored value, not only at its start.
    EXPECT_EQ(sealed.find(password), std::string::npos) << "the password is stored in clear";
    // The number 2 as four bytes, lowest first. Each call also refills type, so the type check
    // must follow its own read.
    EXPECT_EQ(RawValue("DbType", type), std::string("\2\0\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(RawValue("ServerName", type), std::string("db01\0", 5));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

    // This process loads what the other saved.
    auto [store, protector] = machinestore::CreateMachineServices();
    settings::SavedSettings loaded;
    settings::LoadSettings(*store, *protector, loaded);
    // Opening the password here shows that the sealed form is not tied to the process that made
    // it.
    EXPECT_EQ(loaded.Password, password);
    EXPECT_EQ(loaded.FileName, "C:\\scripts\\upgrade.sql");
    EXPECT_EQ(loaded.DbType, 2);
    EXPECT_EQ(loaded.AuthType, 0);

    // And what this one saves, another loads.
    loaded.Password = "";
    // Only the password and this name change; the other seven fields go back as they were loaded,
    // and the text expected below checks that they survive the round trip.
    loaded.DsnName = "Other DSN";
    settings::SaveSettings(*store, *protector, loaded);
    ProgramResult reloaded = Probe("load");
    ASSERT_EQ(reloaded.exitCode, 0u) << reloaded.err;
    // Standard output in text mode turns each \n into \r\n on Windows, so the carriage returns are
    // dropped before comparing.
    std::erase(reloaded.out, '\r');
    EXPECT_EQ(reloaded.out, "FileName=C:\\scripts\\upgrade.sql\nUsername=sa\nPassword=\n"
                            "AuthType=0\nServerName=db01\nDatabaseName=Norvanta\n"
                            "DsnName=Other DSN\nAccessDbName=C:\\data\\Norvanta.mdb\nDbType=2\n");
}

TEST_F(SavedSettingsTest, APasswordThatDoesNotOpenLoadsAsEmpty) {
    ASSERT_EQ(Probe("save hunter2").exitCode, 0u);
    DWORD type = 0;
    std::string sealed = RawValue("Password", type);
    // Makes sure there is enough to damage: half of 17 or more bytes is still at least 8.
    ASSERT_GT(sealed.size(), 16u);

    // Three kinds of damage: the right length with one byte changed, a value cut in half, and
    // plain text that was never sealed. XOR with a nonzero number changes the last byte whatever
    // it was.
    const std::vector<std::string> damaged = {
        [&] {
            std::string flipped = sealed;
            flipped.back() = static_cast<char>(flipped.back() ^ 0x5a);
            return flipped;
        }(),
        sealed.substr(0, sealed.size() / 2),
        std::string("hunter2"),
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        ASSERT_EQ(::RegSetKeyValueA(HKEY_LOCAL_MACHINE, kKey.c_str(), "Password", REG_BINARY,
                                    bytes.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        ProgramResult loaded = Probe("load");
        ASSERT_EQ(loaded.exitCode, 0u);
        std::erase(loaded.out, '\r');
        // The line breaks on both sides pin the whole line, so "Password=hunter2" would not match.
        EXPECT_NE(loaded.out.find("\nPassword=\n"), std::string::npos) << loaded.out;
        // Only the password is lost: the other settings still load and the probe still ends with
        // status 0.
        EXPECT_NE(loaded.out.find("\nServerName=db01\n"), std::string::npos) << loaded.out;
    }
}

} // namespace
