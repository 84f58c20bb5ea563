// Registering the temporary data source: the attribute lists, the order of
// the installer calls, and what the user's ODBC file holds afterwards, with
// the drivers registered as the README's set-up does.
#include "datasource/TempDataSource.h"

#include "RecordingInstaller.h"
#include "datasource/TempDataSourceRun.h"
#include "support/DriverRegistration.h"
#include "support/OdbcSandbox.h"
#include "support/RecordingLog.h"
#include "support/RunSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using nrv::test::IniSection;
using nrv::test::OdbcSandbox;
using nrv::test::RecordingInstaller;

namespace {

using Strings = std::vector<std::string>;

const std::string kName = datasource::TempDataSourceName;
const std::string kDescription = datasource::TempDataSourceDescription;
// Spells the description out instead of building it from kDescription, so the tests that compare
// attribute lists with it fail when the constant's text changes.
const std::string kAdd = "DESCRIPTION=Temporary Access DSN for Norvane Database Import From File";

// The tests work on one user's ODBC file and one data source name, so what a test registers would
// still be there for the next; SetUp starts each from registered drivers and a removed data
// source.
class TempDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        nrv::test::RegisterDrivers();
        // The result is ignored, as there may be nothing to remove.
        // NoNameStopsTheRunBeforeAnyConnection relies on this when it expects no data source at
        // its end.
        datasource::RemoveSqlServerDataSource(kName, "", "", "", 0);
    }

    static std::optional<IniSection> TempDsn() {
        return nrv::test::ReadIniSection(OdbcSandbox::Instance().OdbcIni(), kName);
    }
    // Keys are compared with their case, and the first match wins. A missing section and a missing
    // key both give "(none)", so a test that must tell them apart looks at TempDsn() itself.
    static std::string Key(const std::optional<IniSection>& section, const std::string& key) {
        if (section) {
            for (const auto& [k, v] : *section) {
                if (k == key) {
                    return v;
                }
            }
        }
        return "(none)";
    }
};

TEST_F(TempDataSourceTest, SqlServerListEndsWithTrustedConnectionByAuthType) {
    // Zero alone asks for "No"; any other value here, the negative one and 2 included, must give
    // "Yes".
    for (const auto& [nt, trusted] : std::vector<std::pair<std::int32_t, std::string>>{
             {1, "Yes"}, {0, "No"}, {-1, "Yes"}, {2, "Yes"}}) {
        SCOPED_TRACE(nt);
        datasource::AttributeBuffer buffer;
        ASSERT_TRUE(datasource::BuildSqlServerAttributes(buffer, "N", "D", "srv", "db", nt));
        std::string expected;
        for (const std::string& piece : Strings{"DSN=N", "DESCRIPTION=D", "SERVER=srv",
                                                "DATABASE=db", "Trusted_Connection=" + trusted}) {
            // The NUL is added as a character: appending the literal "\0" would add nothing, as it
            // is read as an empty C string. Each string ends with one NUL and the list with one
            // more.
            expected += piece + '\0';
        }
        expected += '\0';
        // The length is given because the text holds NULs, at the first of which a C string would
        // end. Bytes of the buffer behind the list are not compared.
        EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
    }
}

TEST_F(TempDataSourceTest, ListsThatDoNotFitTheirBufferAreRefused) {
    // For Access the fixed strings take 21 bytes for the name, 71 for the description, 5 for
    // "DBQ=", 14 for "FIL=MS Access", NULs included, and 1 for the final NUL: 112 of 2,056, which
    // leaves 1,944. The cases come in pairs, one at the limit and one a byte over it.
    struct Case {
        core::DbType kind;
        std::size_t targetLength;
        std::size_t databaseLength;
        std::int32_t nt;
        bool fits;
    };
    // The fixed strings leave 1,944 bytes for an Access path, and 1,922 for a
    // server and database name together (1,923 with "Trusted_Connection=No").
    const std::vector<Case> cases = {
        {core::DbTypeAccess, 1944, 0, 0, true},      {core::DbTypeAccess, 1945, 0, 0, false},
        {core::DbTypeSqlServer, 1000, 922, 1, true}, {core::DbTypeSqlServer, 1000, 923, 1, false},
        {core::DbTypeSqlServer, 1923, 0, 0, true},   {core::DbTypeSqlServer, 1924, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(core::DbTypeToInt(c.kind)) + " " +
                     std::to_string(c.targetLength) + "+" + std::to_string(c.databaseLength));
        RecordingInstaller installer;
        // Calls are answered true without reaching the system, so `registered` depends on the fit
        // alone.
        installer.forward = false;
        const bool registered = datasource::RegisterTempDataSource(
            c.kind, std::string(c.targetLength, 'p'), std::string(c.databaseLength, 'd'), c.nt,
            kName, kDescription, installer);
        EXPECT_EQ(registered, c.fits);
        if (c.fits) {
            ASSERT_FALSE(installer.calls.empty());
            // The last call is an add in both kinds, and its list fills the buffer to the last
            // byte. The remove before it has a shorter description and so a shorter list.
            EXPECT_EQ(installer.calls.back().bytes, datasource::kAttributeBufferSize);
        } else {
            // Nothing is sent: the remove alone would delete what the name
            // held and register nothing in its place.
            EXPECT_TRUE(installer.calls.empty());
        }
    }

    // A NUL inside a value would end its string early and make the rest
    // another attribute.
    RecordingInstaller installer;
    installer.forward = false;
    // The length of 17 (6 + 1 + 10) keeps the NUL and what follows it; without it the string would
    // end at "/a.mdb" and the test would check an ordinary path.
    EXPECT_FALSE(datasource::AddAccessDataSource(std::string("/a.mdb\0DBQ=/b.mdb", 17), kName,
                                                 kDescription, installer));
    EXPECT_TRUE(installer.calls.empty());
}

TEST_F(TempDataSourceTest, AccessIsOneAddOfFourAttributes) {
    RecordingInstaller installer;
    // The database name and the authentication type are passed but must not show in the list: they
    // have no meaning for Access.
    ASSERT_TRUE(datasource::RegisterTempDataSource(core::DbTypeAccess, "/data/x.mdb", "ignored", 1,
                                                   kName, kDescription, installer));
    ASSERT_EQ(installer.calls.size(), 1u);
    EXPECT_EQ(installer.calls[0].request, datasource::Installer::kAddDsn);
    EXPECT_EQ(installer.calls[0].driver, "Microsoft Access Driver (*.mdb)");
    EXPECT_EQ(installer.calls[0].attributes,
              (Strings{"DSN=SQLDiveviTempDSN", kAdd, "DBQ=/data/x.mdb", "FIL=MS Access"}));

    // An empty path is still asked for, as "DBQ=" alone.
    RecordingInstaller empty;
    // The result is not checked, as this is about the request alone, whatever the installer makes
    // of an empty path.
    datasource::RegisterTempDataSource(core::DbTypeAccess, "", "", 0, kName, kDescription, empty);
    ASSERT_EQ(empty.calls.size(), 1u);
    EXPECT_EQ(empty.calls[0].attributes[2], "DBQ=");
}

TEST_F(TempDataSourceTest, SqlServerIsAddRemoveAddOverTheUsersFile) {
    RecordingInstaller installer;
    ASSERT_TRUE(datasource::RegisterTempDataSource(core::DbTypeSqlServer, "db.example", "sales", 0,
                                                   kName, kDescription, installer));
    ASSERT_EQ(installer.calls.size(), 3u);
    const Strings list = {"DSN=SQLDiveviTempDSN", kAdd, "SERVER=db.example", "DATABASE=sales",
                          "Trusted_Connection=No"};
    // The remove sends the same list with another description, so that one string is all that
    // differs between the three requests.
    Strings removeList = list;
    removeList[1] = "DESCRIPTION=Temp db registration";
    const std::vector<std::pair<std::uint16_t, Strings>> expected = {
        {datasource::Installer::kAddDsn, list},
        {datasource::Installer::kRemoveDsn, removeList},
        {datasource::Installer::kAddDsn, list}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(installer.calls[i].request, expected[i].first);
        EXPECT_EQ(installer.calls[i].driver, "SQL Server");
        EXPECT_EQ(installer.calls[i].attributes, expected[i].second);
        EXPECT_TRUE(installer.calls[i].result);
    }
    // Created, deleted, created again.
    EXPECT_TRUE(installer.calls[0].dsnAfterwards);
    // The snapshot is taken right after the remove, so it shows that the data source was really
    // gone and that the last add did not merely write over the first.
    EXPECT_FALSE(installer.calls[1].dsnAfterwards);
    // Equal to the file as it stands now: nothing is written to the data source after the last
    // add.
    EXPECT_EQ(installer.calls[2].dsnAfterwards, TempDsn());
    EXPECT_EQ(Key(TempDsn(), "DESCRIPTION"), kDescription);
    EXPECT_EQ(Key(TempDsn(), "Driver"), "SQL Server");
}

TEST_F(TempDataSourceTest, OnlyTheLastSqlServerAddDecides) {
    struct Case {
        std::set<std::size_t> failing;
        bool registered;
    };
    // Calls are numbered from 1, so 3 is the second add. A failed first add or remove, or both,
    // must not change the outcome.
    for (const auto& c :
         std::vector<Case>{{{1}, true}, {{2}, true}, {{1, 2}, true}, {{3}, false}}) {
        SCOPED_TRACE(testing::PrintToString(c.failing));
        RecordingInstaller installer;
        installer.failing = c.failing;
        EXPECT_EQ(datasource::RegisterTempDataSource(core::DbTypeSqlServer, "s", "d", 1, kName,
                                                     kDescription, installer),
                  c.registered);
        // The count is three in every case: an early failure does not cut the sequence short.
        EXPECT_EQ(installer.calls.size(), 3u);
    }
}

TEST_F(TempDataSourceTest, ResolutionByKind) {
    // Puts a registration into the file first, so that the comparison with `before` would also
    // notice one that was removed.
    datasource::ResolveDataSource(core::DbTypeAccess, "/first.mdb", "", 0);
    const std::string before = nrv::test::ReadFile(OdbcSandbox::Instance().OdbcIni());

    // Another kind, or an existing data source, registers nothing.
    for (core::DbType kind : {core::DbTypeNone, core::DbType{3}}) {
        RecordingInstaller installer;
        EXPECT_FALSE(datasource::RegisterTempDataSource(kind, "/x.mdb", "d", 1, kName, kDescription,
                                                        installer));
        EXPECT_TRUE(installer.calls.empty());
        EXPECT_EQ(datasource::ResolveDataSource(kind, "/x.mdb", "d", 1), "");
    }
    // For this kind the target is itself the name and is returned as given, even when it is empty.
    EXPECT_EQ(datasource::ResolveDataSource(core::DbTypeDsn, "MyDsn", "d", 1), "MyDsn");
    EXPECT_EQ(datasource::ResolveDataSource(core::DbTypeDsn, "", "d", 1), "");
    EXPECT_EQ(nrv::test::ReadFile(OdbcSandbox::Instance().OdbcIni()), before);

    // Access and SQL Server registrations are made over each other.
    EXPECT_EQ(datasource::ResolveDataSource(core::DbTypeAccess, "/data/x.mdb", "", 0), kName);
    EXPECT_EQ(Key(TempDsn(), "Database"), "/data/x.mdb");
    for (const auto& [nt, trusted] :
         std::vector<std::pair<std::int32_t, std::string>>{{1, "Yes"}, {0, "No"}}) {
        EXPECT_EQ(datasource::ResolveDataSource(core::DbTypeSqlServer, "srv", "db", nt), kName);
        EXPECT_EQ(Key(TempDsn(), "Trusted_Connection"), trusted);
        // The Access registration made above had a DBQ. That it is gone shows the SQL Server one
        // replaces the section instead of adding its keys to it.
        EXPECT_EQ(Key(TempDsn(), "DBQ"), "(none)");
    }
}

TEST_F(TempDataSourceTest, NoNameStopsTheRunBeforeAnyConnection) {
    core::RunRequest arguments = nrv::test::AccessTarget("/data/x.mdb");
    for (core::DbType kind : {core::DbTypeNone, core::DbType{3}, core::DbTypeDsn}) {
        SCOPED_TRACE(core::DbTypeToInt(kind));
        arguments.kind = kind;
        // The existing data source lacks a name only when its target is empty; the other two kinds
        // must fail although they have a target.
        arguments.target = kind == core::DbTypeDsn ? "" : "/data/x.mdb";
        const auto run = nrv::test::RunScriptText("SELECT 1;\n", arguments);
        EXPECT_FALSE(run.finished);
        // The single entry shows that no connection was tried: a failed one would log an "Error :
        // " line before it, as the tests with unreachable servers expect.
        EXPECT_EQ(run.lines, Strings{nrv::test::kUnableToConnect});
    }
    EXPECT_FALSE(TempDsn());
}

TEST_F(TempDataSourceTest, AnUnregisteredDriverGivesNoName) {
    // Another process takes the driver out of the configuration, so the settings cached in this
    // one must be dropped before resolving. The next SetUp registers the drivers again.
    const auto result = nrv::test::RunCommand("odbcinst -u -d -n 'SQL Server'");
    ASSERT_EQ(result.status, 0) << result.err;
    nrv::test::ForgetCachedIni();
    EXPECT_EQ(datasource::ResolveDataSource(core::DbTypeSqlServer, "srv", "db", 1), "");
    // Only the kind whose driver is missing is affected.
    EXPECT_EQ(datasource::ResolveDataSource(core::DbTypeAccess, "/data/x.mdb", "", 1), kName);
}

// The installer cuts, without an error, a "key=value" line of more than 999
// characters; mdbtools reads the file from Database=, a longer key than DBQ=,
// so a path can survive under one and not the other. (Values of 1,000
// characters or more the setup library refuses before any write.)
TEST_F(TempDataSourceTest, ValuesTheUsersFileDidNotKeepWholeGiveNoName) {
    struct Case {
        core::DbType kind;
        std::string target;
        std::string database;
        std::string cutKey; // empty: kept whole
        // Cases that leave this out expect the message about a cut value; the two with a blank at
        // an end give their own.
        std::string reason = "did not keep the whole value of ";
    };
    // The slash and ".mdb" make up the five characters taken off, so the result is exactly
    // `length` long. `length` must be at least 5, or the unsigned subtraction wraps round.
    auto path = [](std::size_t length) { return "/" + std::string(length - 5, 'p') + ".mdb"; };
    // The limit is 999 characters for key, equals sign and value. A path of 993 makes 997 with
    // "DBQ=" but 1,002 with "Database=", so only the second is cut; one of 997 makes 1,001 with
    // "DBQ=" and is cut there too, and DBQ is then the key named. A server name of 985 makes 992
    // with "SERVER=" and is kept, while 995 makes 1,002.
    const std::vector<Case> cases = {
        {core::DbTypeAccess, path(980), "", ""},
        {core::DbTypeAccess, path(993), "", "Database"},
        {core::DbTypeAccess, path(997), "", "DBQ"},
        // The file drops the blanks around a value: a path that ends or
        // begins with one names another file, and is said to be refused for it.
        {core::DbTypeAccess, "/data/x.mdb ", "", "DBQ", "the value of "},
        {core::DbTypeAccess, " /data/x.mdb", "", "DBQ", "the value of "},
        {core::DbTypeSqlServer, std::string(985, 's'), "db", ""},
        {core::DbTypeSqlServer, std::string(995, 's'), "db", "SERVER"},
        {core::DbTypeSqlServer, "srv", std::string(995, 'd'), "DATABASE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(core::DbTypeToInt(c.kind)) + " " +
                     std::to_string(c.target.size()) + "+" + std::to_string(c.database.size()));
        std::vector<std::string> notes;
        datasource::TempDataSourceRun run([&](const std::string& note) { notes.push_back(note); });
        const std::string name = run.Resolve(c.kind, c.target, c.database, 1);
        if (c.cutKey.empty()) {
            EXPECT_EQ(name, kName);
            EXPECT_EQ(notes, Strings{});
            continue;
        }
        EXPECT_EQ(name, "");
        ASSERT_EQ(notes.size(), 1u);
        // The blank after the key makes sure that the whole key name is matched, not the beginning
        // of a longer one.
        EXPECT_NE(notes[0].find(c.reason + c.cutKey + " "), std::string::npos) << notes[0];
        // Holds both ways: the blank is given as the reason in the cases that have one, and is not
        // mentioned for a value that was cut.
        EXPECT_EQ(notes[0].find("begins or ends with a blank") != std::string::npos,
                  c.reason == "the value of ")
            << notes[0];
        // The key is named, never the value.
        EXPECT_EQ(notes[0].find(c.target), std::string::npos);
    }
}

TEST_F(TempDataSourceTest, CommandLineGivesTheReasonNoDataSourceWasMade) {
    // A registration that succeeds comes first, so the checks at the end can tell a file left as
    // it was from one that was emptied.
    ASSERT_EQ(datasource::TempDataSourceRun().Resolve(core::DbTypeAccess, "/data/kept.mdb", "", 1),
              kName);
    nrv::test::TempDir dir("nrvreason");
    dir.WriteFile("s.sql", "SELECT 1;\n");
    struct Case {
        std::string arguments;
        std::string reason;
    };
    // The shell's printf turns \n into a real line break inside the path. The path lengths are 1 +
    // 1,100 + 4 = 1,105, which is refused before any write, and 1 + 992 + 4 = 997, which is
    // accepted but cut, as "DBQ=" makes it 1,001. The two names of the last case make 2,000 bytes,
    // more than the 1,922 that fit.
    const std::vector<Case> cases = {
        // The setup routine's own words, through SQLInstallerError.
        {"--access \"$(printf '/data/a\\nb.mdb')\"",
         "the ODBC installer did not register the data source SQLDiveviTempDSN: the value of DBQ "
         "holds a line break or another control character"},
        {"--access /" + std::string(1100, 'p') + ".mdb",
         "the ODBC installer did not register the data source SQLDiveviTempDSN: the value of DBQ "
         "is too long for the ODBC file (1105 characters, fewer than 1000 fit)"},
        {"--access /" + std::string(992, 'p') + ".mdb",
         "the user's ODBC file did not keep the whole value of DBQ for the data source "
         "SQLDiveviTempDSN"},
        {"--server " + std::string(1500, 's') + " --database " + std::string(500, 'd'),
         "the server and database names together do not fit the installer's attribute list of "
         "2056 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto cli = nrv::test::RunCli(c.arguments + " s.sql", dir.Path().string());
        // Status 2 sets a run that could not connect apart from one with a failed statement, which
        // ends with 1. Standard output holds the log's entry alone, and the reason goes to
        // standard error.
        EXPECT_EQ(cli.status, 2);
        EXPECT_EQ(cli.out, nrv::test::kUnableToConnect + "\n");
        EXPECT_NE(cli.err.find("nrvsqldivevi-cli: " + c.reason), std::string::npos) << cli.err;
    }
    // A registration that failed, or was not kept whole, left the user's file
    // as it was: the SQL Server list that did not fit sent nothing, not even
    // the remove, and the value that was cut was not left registered.
    EXPECT_EQ(Key(TempDsn(), "Driver"), "Microsoft Access Driver (*.mdb)");
    EXPECT_EQ(Key(TempDsn(), "DBQ"), "/data/kept.mdb");
}

} // namespace
