// The driver setup library as the ODBC installer runs it: SQLConfigDataSource
// loads it for the two registered driver names, and what it writes is read
// back from the user's ODBC file.
#include "support/DriverRegistration.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <odbcinst.h>
#include <string>
#include <vector>

using nrv::test::IniSection;
using nrv::test::OdbcSandbox;
using nrv::test::ReadIniSection;

namespace {

constexpr const char* kAccess = "Microsoft Access Driver (*.mdb)";
constexpr const char* kSqlServer = "SQL Server";

// Holds the first entry of the installer's error list after a call; code 0 with an empty message
// means that none was reported.
struct InstallerError {
    DWORD code = 0;
    std::string message;
};

class ConfigDsnTest : public ::testing::Test {
protected:
    // Registers the drivers again for each test, because one test puts a different library under
    // the SQL Server name.
    void SetUp() override { nrv::test::RegisterDrivers(); }

    // Sends `attributes` as the installer's NUL-separated list.
    bool Config(WORD request, const char* driver, const std::vector<std::string>& attributes) {
        // Each attribute ends with a NUL and one more NUL ends the list, so "DSN=a" and "DBQ=b"
        // become DSN=a\0DBQ=b\0\0. Without the last one the reader would not know where to stop.
        std::string list;
        for (const auto& a : attributes) {
            list += a;
            list += '\0';
        }
        list += '\0';
        const bool done = SQLConfigDataSource(nullptr, request, driver, list.c_str()) != 0;
        // Read at once: the next installer call empties the list.
        error_ = {};
        char message[SQL_MAX_MESSAGE_LENGTH] = "";
        WORD length = 0;
        // Only entry 1 is read. The text is taken over on SQL_SUCCESS alone, so a message cut to
        // fit the buffer would leave it empty.
        if (SQLInstallerError(1, &error_.code, message, sizeof message, &length) == SQL_SUCCESS) {
            error_.message = message;
        }
        return done;
    }

    // Gives no value when the file has no section of that name, which is how the tests tell a
    // deleted data source from an empty one.
    std::optional<IniSection> Dsn(const std::string& name) {
        return ReadIniSection(OdbcSandbox::Instance().OdbcIni(), name);
    }

    InstallerError error_;
};

TEST_F(ConfigDsnTest, AccessDataSourceAlsoNamesTheFileAsDatabase) {
    // DSN= names the section and does not become a key in it. The other attributes keep their
    // order after Driver, and the added Database key comes last.
    ASSERT_TRUE(
        Config(ODBC_ADD_DSN, kAccess,
               {"DSN=setup_access", "DESCRIPTION=a file", "DBQ=/data/Grüße.mdb", "FIL=MS Access"}));
    // mdbtools opens the file named by Database= and ignores DBQ=; bytes
    // above 127 go through unchanged.
    EXPECT_EQ(Dsn("setup_access"), (IniSection{{"Driver", kAccess},
                                               {"DESCRIPTION", "a file"},
                                               {"DBQ", "/data/Grüße.mdb"},
                                               {"FIL", "MS Access"},
                                               {"Database", "/data/Grüße.mdb"}}));
}

TEST_F(ConfigDsnTest, SqlServerDataSourcePinsTheProtocolAndTheLoginTimeout) {
    ASSERT_TRUE(Config(ODBC_ADD_DSN, kSqlServer,
                       {"DSN=setup_mssql", "DESCRIPTION=d", "SERVER=db.example,1433",
                        "DATABASE=sales", "Trusted_Connection=No"}));
    // The last two keys were not in the request; they are added behind the caller's own
    // attributes.
    EXPECT_EQ(Dsn("setup_mssql"), (IniSection{{"Driver", kSqlServer},
                                              {"DESCRIPTION", "d"},
                                              {"SERVER", "db.example,1433"},
                                              {"DATABASE", "sales"},
                                              {"Trusted_Connection", "No"},
                                              {"TDS_Version", "7.4"},
                                              {"Timeout", "2"}}));

    // What a caller gives for those keys is kept.
    ASSERT_TRUE(
        Config(ODBC_ADD_DSN, kSqlServer,
               {"DSN=setup_mssql", "SERVER=db", "PORT=1500", "TDS_Version=7.2", "Timeout=5"}));
    // The second add leaves no trace of the first: DESCRIPTION, DATABASE and Trusted_Connection
    // are gone. The caller's 7.2 and 5 appear once each, with no 7.4 or 2 beside them.
    EXPECT_EQ(Dsn("setup_mssql"), (IniSection{{"Driver", kSqlServer},
                                              {"SERVER", "db"},
                                              {"PORT", "1500"},
                                              {"TDS_Version", "7.2"},
                                              {"Timeout", "5"}}));
}

TEST_F(ConfigDsnTest, AnotherDriverUnderTheSqlServerNameGetsTheAttributesAsGiven) {
    // Puts the SQLite driver behind the SQL Server name. The missing TDS_Version and Timeout show
    // that the additions depend on the registered library and not on the driver's name alone.
    nrv::test::RegisterDrivers({OdbcSandbox::DriverPath("libsqlite3odbc.so")});
    ASSERT_TRUE(
        Config(ODBC_ADD_DSN, kSqlServer, {"DSN=setup_plain", "SERVER=s", "DATABASE=/tmp/x.db"}));
    EXPECT_EQ(Dsn("setup_plain"),
              (IniSection{{"Driver", kSqlServer}, {"SERVER", "s"}, {"DATABASE", "/tmp/x.db"}}));
}

TEST_F(ConfigDsnTest, AddReplacesTheWholeDataSourceAndRemoveDeletesIt) {
    ASSERT_TRUE(Config(ODBC_ADD_DSN, kAccess, {"DSN=setup_cycle", "DBQ=/a.mdb", "FIL=MS Access"}));
    // The same data source is added again in capitals and with another driver. The lookup in small
    // letters must find the new section, with no DBQ left from the Access one.
    ASSERT_TRUE(Config(ODBC_ADD_DSN, kSqlServer, {"DSN=SETUP_CYCLE", "SERVER=s"}));
    const auto replaced = Dsn("setup_cycle");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->front(), (std::pair<std::string, std::string>{"Driver", kSqlServer}));
    for (const auto& [key, value] : *replaced) {
        EXPECT_NE(key, "DBQ");
    }

    // Only the name matters for a remove; removing what is gone succeeds.
    EXPECT_TRUE(Config(ODBC_REMOVE_DSN, kSqlServer, {"DSN=setup_cycle", "SERVER=other"}));
    EXPECT_FALSE(Dsn("setup_cycle"));
    EXPECT_TRUE(Config(ODBC_REMOVE_DSN, kSqlServer, {"DSN=setup_cycle"}));
}

TEST_F(ConfigDsnTest, RefusesWhatWouldWriteExtraKeysOrSections) {
    // An add normally replaces the whole data source, so a good one is set up first to show that a
    // refused add neither deletes nor half rewrites it.
    ASSERT_TRUE(Config(ODBC_ADD_DSN, kAccess, {"DSN=setup_guarded", "DBQ=/good.mdb"}));
    const auto before = Dsn("setup_guarded");

    struct Case {
        std::string attribute;
        std::string namedInMessage;
    };
    // A line break in a value would put "Driver=/tmp/evil.so" on a line of its own, and a keyword
    // starting with "[" would look like a section header. A control character in a keyword is
    // shown as "?" in the message. The long value is "/" plus 999 letters, 1,000 bytes, which
    // leaves no room for the terminating NUL in a field of that size.
    const std::vector<Case> cases = {
        {"DBQ=/x.mdb\nDriver=/tmp/evil.so", "DBQ"},
        {"DBQ=/x.mdb\r", "DBQ"},
        {"DBQ=a\tb", "DBQ"},
        {"DBQ=\x1f", "DBQ"},
        {"DBQ=\x7f", "DBQ"},
        {"[evil]=1", "[evil]"},
        {"Stray\nKey=1", "Stray?Key"},
        {"NoEquals", "NoEquals"},
        // unixODBC would read past its 1,000-byte field for either.
        {"DBQ=/" + std::string(999, 'p'), "DBQ is too long"},
        {std::string(1000, 'K') + "=1", "keyword is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_FALSE(Config(ODBC_ADD_DSN, kAccess, {"DSN=setup_guarded", c.attribute}));
        EXPECT_EQ(error_.code, static_cast<DWORD>(ODBC_ERROR_INVALID_KEYWORD_VALUE));
        EXPECT_NE(error_.message.find(c.namedInMessage), std::string::npos) << error_.message;
        EXPECT_EQ(error_.message.find("evil.so"), std::string::npos)
            << "a value is never quoted back";
        EXPECT_EQ(Dsn("setup_guarded"), before);
    }
    // Dsn() looks at one section only, so the whole file is searched for anything written outside
    // it.
    EXPECT_EQ(nrv::test::ReadFile(OdbcSandbox::Instance().OdbcIni()).find("evil"),
              std::string::npos);
}

TEST_F(ConfigDsnTest, RefusesAMissingOrInvalidNameAndOtherRequests) {
    // The name is missing, empty, or holds a bracket, which has a meaning of its own in a section
    // header.
    for (const std::vector<std::string>& attributes : {std::vector<std::string>{"DBQ=/a.mdb"},
                                                       {"DSN=", "DBQ=/a.mdb"},
                                                       {"DSN=a[b", "DBQ=/a.mdb"}}) {
        EXPECT_FALSE(Config(ODBC_ADD_DSN, kAccess, attributes));
        EXPECT_EQ(error_.code, static_cast<DWORD>(ODBC_ERROR_INVALID_DSN)) << error_.message;
    }
    // The attributes are well formed here, so the refusal is due to the request type alone, and
    // nothing may be written for it.
    EXPECT_FALSE(Config(ODBC_CONFIG_DSN, kAccess, {"DSN=setup_other", "DBQ=/a.mdb"}));
    EXPECT_EQ(error_.code, static_cast<DWORD>(ODBC_ERROR_INVALID_REQUEST_TYPE)) << error_.message;
    EXPECT_FALSE(Dsn("setup_other"));
}

} // namespace
