// scripts/register-drivers.sh, the install step that registers the two
// driver names, run against an odbcinst.ini of its own in a temporary folder.
#include "support/DriverRegistration.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using nrv::test::CommandResult;
using nrv::test::IniSection;
using nrv::test::ReadFile;
using nrv::test::ReadIniSection;

namespace {

// Each test gets its own fixture object and so its own folder, where odbcinst.ini does not exist
// until the script or the test writes it. Tests judge a run by exit status, by phrases in its
// output and by reading the file back.
class RegisterDriversTest : public ::testing::Test {
protected:
    // `extra` joins the shell command unquoted, so one string can carry several options, as in
    // "--login-timeout 12"; a value with blanks needs quotes of its own.
    CommandResult Register(const std::string& extra = "") {
        return nrv::test::RunRegisterDrivers(
            "--setup '" + nrv::test::SetupLibraryPath() + "' " + extra, dir_.Path());
    }
    // Gives a marker text instead of failing, so a comparison prints whether the section or just
    // the key was missing, and a test can expect either. The section name is matched without
    // regard to case, the key exactly; the first of two equal keys counts.
    std::string Value(const std::string& section, const std::string& key) {
        const auto keys = ReadIniSection(Ini(), section);
        if (!keys) {
            return "(no section)";
        }
        for (const auto& [k, v] : *keys) {
            if (k == key) {
                return v;
            }
        }
        return "(no key)";
    }
    std::filesystem::path Ini() const { return dir_ / "odbcinst.ini"; }

    nrv::test::TempDir dir_{"nrvreg"};
};

TEST_F(RegisterDriversTest, RegistersBothNamesWithTheSetupLibraryOnce) {
    CommandResult first = Register("--login-timeout 12");
    ASSERT_EQ(first.status, 0) << first.err;
    for (const char* name : {"Microsoft Access Driver (*.mdb)", "SQL Server"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Value(name, "Setup"), nrv::test::SetupLibraryPath());
    }
    // Just the file name is compared, because the folder of the driver libraries differs between
    // machines.
    EXPECT_EQ(std::filesystem::path(Value("Microsoft Access Driver (*.mdb)", "Driver")).filename(),
              "libmdbodbc.so");
    EXPECT_EQ(std::filesystem::path(Value("SQL Server", "Driver")).filename(), "libtdsodbc.so");
    EXPECT_EQ(Value("SQL Server", "LoginTimeout"), "12");

    // The whole text is kept, so the repeated run must leave the file byte for byte as it was,
    // usage count included.
    const std::string text = ReadFile(Ini());
    CommandResult again = Register("--login-timeout 12");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("already registered"), std::string::npos) << again.out;
    EXPECT_EQ(ReadFile(Ini()), text);

    // A changed setting of our own registration is updated, and said so.
    CommandResult changed = Register("--login-timeout 20");
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.out.find("updating the registration of \"SQL Server\""), std::string::npos)
        << changed.out;
    // The value went from 12 to 20 without --force, as the section already names this setup
    // library.
    EXPECT_EQ(Value("SQL Server", "LoginTimeout"), "20");
}

// What the package's installation meets on a machine with one of the two
// drivers: with --skip-missing the other name is registered and the missing
// driver's package named (status 4); without it nothing is written.
TEST_F(RegisterDriversTest, AMissingDriverLeavesItsNameUnregistered) {
    // A folder holding a link to one real driver stands for a machine where the other is not
    // installed. libtdsodbc.so is left out, so the name "SQL Server" has nothing to point to.
    const auto drivers = dir_ / "drivers";
    std::filesystem::create_directories(drivers);
    const std::string access = nrv::test::OdbcSandbox::DriverPath("libmdbodbc.so");
    std::filesystem::create_symlink(access, drivers / "libmdbodbc.so");
    // Set in the test process itself, from which the shell that runs the script inherits it.
    ASSERT_EQ(setenv("NRV_ODBC_DRIVER_DIRS", drivers.c_str(), 1), 0);
    CommandResult strict = Register();
    // Looked at before the second run, which does create the file; after that the strict run's
    // result could no longer be told.
    const bool strictWroteNothing = !std::filesystem::exists(Ini());
    CommandResult skipping = Register("--skip-missing");
    // Taken back before the expectations, and with no assertion since the variable was set that
    // could leave the test early, so later tests in this process do not inherit it.
    unsetenv("NRV_ODBC_DRIVER_DIRS");

    EXPECT_EQ(strict.status, 1) << strict.err;
    EXPECT_NE(strict.err.find("tdsodbc"), std::string::npos) << strict.err;
    EXPECT_TRUE(strictWroteNothing);
    EXPECT_EQ(skipping.status, 4) << skipping.err;
    EXPECT_NE(skipping.err.find("install the Debian package tdsodbc"), std::string::npos)
        << skipping.err;
    // The registered path is that of the link in the searched folder, not of the library it leads
    // to.
    EXPECT_EQ(Value("Microsoft Access Driver (*.mdb)", "Driver"),
              (drivers / "libmdbodbc.so").string());
    EXPECT_EQ(Value("SQL Server", "Driver"), "(no section)");
}

TEST_F(RegisterDriversTest, LeavesAnotherSetupAloneUnlessForced) {
    // Either key alone marks the section as belonging to another setup library. The file is
    // written anew in each pass, so the second does not start from what --force left in the first.
    for (const char* existing : {"Setup = /usr/lib/libtdsS.so", "Setup64 = /opt/other/setup.so"}) {
        SCOPED_TRACE(existing);
        dir_.WriteFile("odbcinst.ini",
                       std::string("[SQL Server]\nDriver = /opt/msodbcsql/lib.so\n") + existing +
                           "\n");

        CommandResult kept = Register();
        // Status 3 reports the name that was kept, even though the other name was registered in
        // the same run.
        EXPECT_EQ(kept.status, 3) << kept.err;
        EXPECT_EQ(Value("SQL Server", "Driver"), "/opt/msodbcsql/lib.so");
        EXPECT_NE(kept.err.find("left unchanged"), std::string::npos) << kept.err;
        // The message must hold the very line a user would put into the section by hand, with this
        // build's path.
        EXPECT_NE(kept.err.find("Setup = " + nrv::test::SetupLibraryPath()), std::string::npos)
            << kept.err;
        EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
        // The other name is registered all the same.
        EXPECT_EQ(Value("Microsoft Access Driver (*.mdb)", "Setup"), nrv::test::SetupLibraryPath());

        CommandResult forced = Register("--force");
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_NE(forced.out.find("replacing the registration of \"SQL Server\""),
                  std::string::npos);
        EXPECT_EQ(Value("SQL Server", "Setup"), nrv::test::SetupLibraryPath());
        // Matters in the second pass, where the file had a Setup64 line: a forced registration
        // must not leave the old library's key beside the new Setup.
        EXPECT_EQ(Value("SQL Server", "Setup64"), "(no key)");
    }
}

TEST_F(RegisterDriversTest, RemoveTakesAwayOnlyTheRegistrationsOfThisSetupLibrary) {
    // A driver that the script does not register, to show that removal leaves unrelated sections
    // in place.
    dir_.WriteFile("odbcinst.ini", "[SQLite3]\nDriver = /usr/lib/libsqlite3odbc.so\n");
    ASSERT_EQ(Register().status, 0);
    // A second registration with a changed setting raises the usage count.
    ASSERT_EQ(Register("--login-timeout 9").status, 0);
    // The default registration counts 1 and the one with timeout 9 makes it 2. Removal has to
    // delete the section at that count too, not merely lower it.
    ASSERT_EQ(Value("SQL Server", "UsageCount"), "2");

    CommandResult removed = nrv::test::RunRegisterDrivers(
        "--remove --setup '" + nrv::test::SetupLibraryPath() + "'", dir_.Path());
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(removed.out.find("removed \"SQL Server\""), std::string::npos) << removed.out;
    EXPECT_EQ(Value("SQL Server", "Driver"), "(no section)");
    EXPECT_EQ(Value("Microsoft Access Driver (*.mdb)", "Driver"), "(no section)");
    EXPECT_EQ(Value("SQLite3", "Driver"), "/usr/lib/libsqlite3odbc.so");

    // A name registered with another setup library, or with this one under
    // another path, is left alone.
    const std::string others = "[SQL Server]\nDriver = /opt/msodbcsql/lib.so\nSetup = "
                               "/usr/lib/libtdsS.so\n\n[Microsoft Access Driver (*.mdb)]\n"
                               "Driver = /usr/lib/libmdbodbc.so\n"
                               "Setup = /srv/old-build/libnrvsqldivevi-setup.so\n";
    dir_.WriteFile("odbcinst.ini", others);
    CommandResult kept = nrv::test::RunRegisterDrivers(
        "--remove --setup '" + nrv::test::SetupLibraryPath() + "'", dir_.Path());
    // Leaving a foreign registration alone is a success when removing, whereas registering over
    // one gives status 3.
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find("left as it is"), std::string::npos) << kept.out;
    // The full text is compared, so even rewriting the same keys with other spacing would fail.
    EXPECT_EQ(ReadFile(Ini()), others);
}

TEST_F(RegisterDriversTest, RefusesBadArgumentsWithoutWriting) {
    // In order: no --setup at all, a setup library that does not exist, a timeout of 31 where
    // other tests pass 9, 12 and 20, and a driver file that does not exist.
    for (const std::string& arguments :
         {std::string("--force"), std::string("--setup /no/such/libnrvsqldivevi-setup.so"),
          "--setup '" + nrv::test::SetupLibraryPath() + "' --login-timeout 31",
          "--setup '" + nrv::test::SetupLibraryPath() +
              "' --sql-server-driver /no/such/driver.so"}) {
        SCOPED_TRACE(arguments);
        CommandResult result = nrv::test::RunRegisterDrivers(arguments, dir_.Path());
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(result.err.empty());
    }
    // One check after the loop covers the four runs, since they share the folder and a file
    // written by one would still be there.
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

} // namespace
