// nrvsqldivevi-cli with no target option runs the saved target, as the dialog
// would, and never writes the settings.
#include "cli/CliMain.h"
#include "core/DbType.h"
#include "settings/CRegUtils.h"
#include "settings/SettingsCheck.h"
#include "support/OdbcSandbox.h"
#include "support/TempDir.h"
#include "support/TempStore.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Reads the whole stream back from its start. The run leaves the position after its last write,
// and C also requires a repositioning call between writing to and reading from the same stream. A
// stream nothing was written to gives an empty string.
std::string Contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    return text;
}

// Calls cli::RunCli inside the test process over a temporary settings store. A test adjusts
// saved_, calls Save(), then Cli(), and looks at the status, out_ and err_; these two hold the
// output of the latest run only.
class SavedTargetTest : public ::testing::Test {
protected:
    int Cli(const std::vector<std::string>& args) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        // The callbacks read store_ when RunCli calls them, not when the context is built, so each
        // run sees what the store holds at that time.
        cli::CliContext ctx{
            out, err,
            [this] {
                settings::SavedSettings loaded;
                settings::LoadSettings(store_.store, store_.protector, loaded);
                return loaded;
            },
            [this] { return settings::UnreadableSettings(store_.store, store_.protector); },
            [this] {
                // Whether the settings key opens tells a store that was saved to from one never
                // written. The loaded settings cannot tell, because defaults stand in for absent
                // values.
                return store_.store
                    .OpenKey(settings::kSettingsKeyPath, machinestore::KeyAccess::Read)
                    .IsOpen();
            }};
        const int status = cli::RunCli(args, ctx);
        // Both streams must be read before they are closed, since closing a tmpfile deletes it.
        out_ = Contents(out);
        err_ = Contents(err);
        std::fclose(out);
        std::fclose(err);
        return status;
    }

    // Writes saved_ as a whole, so a test that plants odd raw values has to do it after this call.
    void Save() { settings::SaveSettings(store_.store, store_.protector, saved_); }

    // Must stay declared before saved_: members are initialized in declaration order, and the
    // initializer of saved_ uses dir_.Path().
    nrv::test::TempDir dir_;
    nrv::test::TempStore store_;
    // A data source target by default. FileName only names saved.sql; a test that expects the
    // script to run has to write the file itself.
    settings::SavedSettings saved_ = [this] {
        settings::SavedSettings s;
        s.FileName = (dir_.Path() / "saved.sql").string();
        s.AuthType = 1;
        s.DsnName = "saved_dsn";
        s.DbType = core::DbTypeToInt(core::DbTypeDsn);
        return s;
    }();
    std::string out_;
    std::string err_;
};

TEST_F(SavedTargetTest, RunsTheSavedDataSourceAndScriptWithoutWritingSettings) {
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("saved_dsn", dir_.Path() / "saved.db");
    dir_.WriteFile("saved.sql", "CREATE TABLE t (id INT);\n");
    dir_.WriteFile("other.sql", "CREATE TABLE u (id INT);\n");
    Save();
    // Taken after Save(), so that the comparison below covers only what the runs do to the store
    // file.
    const std::string before = nrv::test::ReadFile(store_.StoreFile());

    EXPECT_EQ(Cli({}), 0) << err_;
    EXPECT_EQ(out_.rfind("CREATE TABLE t (id INT)\n", 0), 0u) << out_;
    // Nothing on the command line says where the run goes: it says so itself.
    EXPECT_EQ(err_.rfind("nrvsqldivevi-cli: running " + saved_.FileName +
                             " on the saved target ODBC data source saved_dsn\n",
                         0),
              0u)
        << err_;
    // A script given on the command line takes the saved script's place.
    EXPECT_EQ(Cli({(dir_.Path() / "other.sql").string()}), 0) << err_;
    EXPECT_EQ(out_.rfind("CREATE TABLE u (id INT)\n", 0), 0u) << out_;

    EXPECT_EQ(nrv::test::ReadFile(store_.StoreFile()), before);

    // The reports of a saved target's run.
    const auto json = (dir_.Path() / "run.jsonl").string();
    const auto junit = (dir_.Path() / "report.xml").string();
    // The previous run already created table u in saved.db, so the same CREATE TABLE now fails:
    // one statement run, one failed, exit status 1.
    EXPECT_EQ(Cli({"--json", json, "--junit", junit, (dir_.Path() / "other.sql").string()}), 1);
    EXPECT_NE(nrv::test::ReadFile(json).find(R"("type":"summary","statements_run":1,"failed":1)"),
              std::string::npos);
    EXPECT_NE(nrv::test::ReadFile(junit).find(R"(tests="1" failures="1")"), std::string::npos);
}

TEST_F(SavedTargetTest, AStoredValueThatCannotBeReadIsNamedWithTheDefaultThatStandsIn) {
    // A DbType saved as text would otherwise send the script to the default
    // target unnoticed.
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("Norvanta9", dir_.Path() / "default.db");
    dir_.WriteFile("saved.sql", "SELECT 1;\n");
    saved_.DbType = core::DbTypeToInt(core::DbTypeSqlServer);
    Save();
    const auto key = settings::kSettingsKeyPath;
    // Replaces the number Save() stored with text. The text is not converted: the default 1, the
    // data source kind, applies, and the empty DsnName written below reads as its default
    // Norvanta9, so the script runs against default.db.
    settings::CRegUtils::WriteString(store_.store, key, "DbType", "2");
    // Eight bytes the store's protector did not produce, so opening them as the saved password
    // fails.
    const std::vector<std::uint8_t> foreign = {1, 2, 3, 4, 5, 6, 7, 8};
    settings::CRegUtils::WriteBinary(store_.store, key, "Password", foreign);
    settings::CRegUtils::WriteString(store_.store, key, "DsnName", "");

    EXPECT_EQ(Cli({}), 0) << err_;
    // The notes must come before the line naming the target, Password ahead of DbType, although
    // the test writes DbType first.
    EXPECT_EQ(err_.rfind("nrvsqldivevi-cli: the saved value Password could not be read (it does "
                         "not open on this machine); its default, the empty text, is used instead\n"
                         "nrvsqldivevi-cli: the saved value DbType could not be read (stored as "
                         "text, not as a number); its default, 1, is used instead\n"
                         "nrvsqldivevi-cli: running " +
                             saved_.FileName + " on the saved target ODBC data source Norvanta9\n",
                         0),
              0u)
        << err_;
    // An empty text is a value like any other, read as its default by rule.
    EXPECT_EQ(err_.find("DsnName"), std::string::npos);
}

TEST_F(SavedTargetTest, WithNothingEverSavedTheBuiltInDefaultsAreNeverRun) {
    // Norvanta9, the default data source, exists here: it must not be used.
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("Norvanta9", dir_.Path() / "default.db");
    const std::string script = dir_.WriteFile("s.sql", "CREATE TABLE t (id INT);\n").string();
    // With no arguments and nothing saved, the usage text is shown; with only a script, one line
    // says that a target is missing. Both exit with 64.
    EXPECT_EQ(Cli({}), 64);
    EXPECT_EQ(err_.rfind("usage: nrvsqldivevi-cli --dsn NAME", 0), 0u) << err_;
    EXPECT_TRUE(out_.empty());
    EXPECT_EQ(Cli({script}), 64);
    EXPECT_EQ(err_, "nrvsqldivevi-cli: the dialog has saved no target to run: name one with "
                    "--dsn, --connect, --access or --server; try --help\n");
    // The SQLite driver creates the database file when it connects and uses it, so its absence
    // shows that neither run reached the default data source.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "default.db"));

    // The same name as the built-in default, but now saved: that it was saved, not its value, is
    // what lets the run go ahead.
    saved_.DsnName = "Norvanta9";
    saved_.FileName = script;
    Save();
    EXPECT_EQ(Cli({}), 0) << err_;
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "default.db"));
}

TEST_F(SavedTargetTest, NoSavedTargetKindStopsTheRun) {
    // None checked, or a number that names no kind.
    for (std::int32_t stored : {-1, 3, 77}) {
        // Stored as a bare number, past the DbType conversion, so that values outside the known
        // kinds reach the loader.
        saved_.DbType = stored;
        Save();
        EXPECT_EQ(Cli({}), 2) << stored;
        EXPECT_EQ(out_,
                  "Unable to connect to the database you specified, please check your settings\n");
    }
}

TEST_F(SavedTargetTest, SavedSqlServerTargetThatCannotBeRegisteredStopsWithoutShowingThePassword) {
    // No "SQL Server" driver is registered in this sandbox, so the temporary
    // data source cannot be made; the saved password shows nowhere.
    saved_.DbType = core::DbTypeToInt(core::DbTypeSqlServer);
    saved_.ServerName = "no-such-server";
    saved_.DatabaseName = "db";
    saved_.Username = "sa";
    saved_.Password = "secret";
    // The fixture's 1 is replaced so that the user name and password take part; the target line
    // checked below ends in "as sa".
    saved_.AuthType = 0;
    Save();
    const auto json = (dir_.Path() / "run.jsonl").string();
    const auto junit = (dir_.Path() / "report.xml").string();
    // Both reports are written even though the run stops before its first statement, so they too
    // are searched for the password.
    EXPECT_EQ(Cli({"--json", json, "--junit", junit}), 2);
    EXPECT_NE(out_.find("Unable to connect to the database you specified"), std::string::npos)
        << out_;
    EXPECT_EQ(out_.find("secret"), std::string::npos);
    EXPECT_EQ(err_.find("secret"), std::string::npos);
    EXPECT_NE(nrv::test::ReadFile(json).find(R"("ended":"stopped","exit_status":2)"),
              std::string::npos);
    EXPECT_EQ(nrv::test::ReadFile(json).find("secret"), std::string::npos);
    EXPECT_EQ(nrv::test::ReadFile(junit).find("secret"), std::string::npos);
    EXPECT_NE(err_.find(" on the saved target SQL Server no-such-server / db as sa\n"),
              std::string::npos)
        << err_;
    // Which name is missing, where, and what registers it.
    EXPECT_NE(err_.find("nrvsqldivevi-cli: the ODBC driver name \"SQL Server\" is not registered "
                        "in " +
                        nrv::test::OdbcSandbox::Instance().OdbcInstIni().string() +
                        "; register it with: sudo bash /"),
              std::string::npos)
        << err_;
    // Only the leading slash of each path is checked, because the rest depends on where the
    // program is installed or built.
    EXPECT_NE(err_.find("register-drivers.sh --setup /"), std::string::npos) << err_;
}

} // namespace
