// nrvsqldivevi-cli --connect: every connection of a run made with a connection
// string, nothing registered, the user name and password added braced, and
// no message showing a password.
#include "CliRun.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using nrv::test::OdbcSandbox;
using nrv::test::PgServer;
using nrv::test::ReadFile;

namespace {

using Result = nrv::test::CliResult;

// The program with `input` on its standard input.
Result RunWithInput(const std::filesystem::path& dir, const std::string& args,
                    const std::string& input) {
    // The input file has a folder of its own, apart from the captured output, and the folder
    // object outlives the run because it is destroyed only after RunCliIn has returned.
    nrv::test::TempDir in;
    return nrv::test::RunCliIn(dir, args, in.WriteFile("in.txt", input));
}

// The value lines a listing logged: those between its header and "Complete".
std::string ListedRows(const std::string& log) {
    std::string rows;
    // Finds the end of the echoed SELECT line. For "SELECT id FROM t\nid\n1\n2\nComplete :" the
    // next line feed ends the column header "id", and the result is "1\n2\n".
    const auto header = log.find('\n', log.find("SELECT "));
    const auto end = log.find("Complete :");
    if (header == std::string::npos || end == std::string::npos) {
        // A text that no expected listing equals, so a run that failed is not taken for an empty
        // table.
        return "(no listing)";
    }
    const auto first = log.find('\n', header + 1);
    // A header with no rows gives a length of 0. If no header stands before "Complete :", the line
    // feed found lies past it and the result is empty as well.
    return first < end ? log.substr(first + 1, end - first - 1) : std::string();
}

// A snapshot of both ODBC configuration files. The modification times are kept beside the contents
// so that rewriting a file with the same bytes also counts as a change.
struct OdbcFiles {
    std::string odbcIni, odbcInstIni;
    std::filesystem::file_time_type odbcIniTime, odbcInstIniTime;
    static OdbcFiles Now() {
        const OdbcSandbox& box = OdbcSandbox::Instance();
        return {ReadFile(box.OdbcIni()), ReadFile(box.OdbcInstIni()),
                std::filesystem::last_write_time(box.OdbcIni()),
                std::filesystem::last_write_time(box.OdbcInstIni())};
    }
    bool operator==(const OdbcFiles&) const = default;
};

// The parameter, "sqlite" or "pg", chooses the driver behind the connection string; the test
// bodies are otherwise largely shared.
class ConnectTest : public ::testing::TestWithParam<std::string> {
protected:
    // A connection string over a new, empty database.
    std::string NewDatabase() {
        // The counter gives every call in a test a new name, such as connect_sqlite1 and then
        // connect_sqlite2, so no case meets a table t left by the one before.
        const std::string name = "connect_" + GetParam() + std::to_string(++databases_);
        if (GetParam() == "sqlite") {
            return "DRIVER={SQLite3};Database=" + (dir_.Path() / (name + ".db")).string();
        }
        PgServer* pg = PgServer::Shared();
        // A fatal gtest check cannot be used in a function that returns a value, so the failure is
        // recorded here and the null case returns by hand.
        EXPECT_NE(pg, nullptr) << PgServer::StartError();
        if (pg == nullptr) {
            return {};
        }
        // The server is shared and can still hold a database of this name, which would make CREATE
        // DATABASE fail.
        pg->Psql("DROP DATABASE IF EXISTS " + name);
        pg->Psql("CREATE DATABASE " + name);
        return "DRIVER={PostgreSQL ANSI};Servername=127.0.0.1;Port=" + std::to_string(pg->Port()) +
               ";Database=" + name + ";Username=postgres";
    }

    Result Cli(const std::string& args, const std::string& script) {
        return nrv::test::RunScriptIn(dir_, args, script);
    }

    // The rows of `table`, one line each, as a run through `connect` lists them.
    std::string Rows(const std::string& connect, const std::string& table) {
        // A second folder keeps the listing's script and captured output from overwriting those of
        // the run being examined.
        nrv::test::TempDir other;
        const auto path = other.WriteFile("q.sql", "SELECT id FROM " + table + " ORDER BY id;\n");
        // The single quotes keep the shell from acting on the semicolons and braces, so the
        // connection string itself must hold no single quote.
        return ListedRows(
            nrv::test::RunCliIn(other.Path(), "--connect '" + connect + "' " + path.string()).out);
    }

    nrv::test::TempDir dir_;
    int databases_ = 0;
};

TEST_P(ConnectTest, EveryWayOfRunningReachesTheDatabaseAndNoOdbcFileIsTouched) {
    // Statement 3 fails on purpose. Each way of running must report it and still carry out
    // statement 4, so the table ends up with rows 1 and 2.
    const std::string script = "CREATE TABLE t (id INT);\nINSERT INTO t VALUES (1);\n"
                               "INSERT INTO nope VALUES (9);\nINSERT INTO t VALUES (2);\n";
    const std::string json = (dir_.Path() / "r.jsonl").string();
    const std::string junit = (dir_.Path() / "r.xml").string();
    const struct {
        // More than a label: the "=" in one of the names selects the --connect=value form further
        // down.
        const char* name;
        std::string options;
        bool driverByPath;
    } cases[] = {
        {"a connection per statement", "", false},
        {"one session", "--session", false},
        {"with the reports", "--json " + json + " --junit " + junit, false},
        {"the option's value after =", "", false},
        {"the driver named by its library", "", true},
    };
    // Taken before the first run and compared after the last, so one comparison covers all the
    // cases.
    const OdbcFiles before = OdbcFiles::Now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.driverByPath && GetParam() != "sqlite") {
            continue;
        }
        std::string connect = NewDatabase();
        if (c.driverByPath) {
            // Replaces everything before the first ";", that is "DRIVER={SQLite3}", and keeps
            // ";Database=..." as it was.
            connect.replace(0, connect.find(';'),
                            "DRIVER={" + OdbcSandbox::DriverPath("libsqlite3odbc.so") + "}");
        }
        const bool inlineValue = std::string(c.name).find('=') != std::string::npos;
        // In the "=" form the quotes enclose the option as well, so that the shell passes a single
        // argument.
        const std::string target =
            inlineValue ? "'--connect=" + connect + "'" : "--connect '" + connect + "'";
        const Result r = Cli(target + " " + c.options, script);
        EXPECT_EQ(r.status, 1) << r.err << r.out;
        EXPECT_EQ(r.err, "nrvsqldivevi-cli: 4 statement(s) run, 1 failed: statement 3 (line 3)\n");
        // Read back through a separate run with the same connection string, which shows that the
        // rows were really stored in that database.
        EXPECT_EQ(Rows(connect, "t"), "1\n2\n");
    }
    EXPECT_TRUE(OdbcFiles::Now() == before);
    EXPECT_EQ(ReadFile(OdbcSandbox::Instance().OdbcIni()).find("SQLDiveviTempDSN"),
              std::string::npos);
    // One case alone writes the two reports, and they are read after the loop.
    EXPECT_NE(ReadFile(json).find("\"outcome\":\"failed\""), std::string::npos);
    EXPECT_NE(ReadFile(junit).find("<testcase"), std::string::npos);
}

TEST_P(ConnectTest, AConnectionThatFailsIsShownWithoutItsPasswords) {
    // In braces a ";" is part of the value and "}}" stands for one "}", so the password is
    // hun;ter}2. Hiding just the text up to the first ";" would leave its second half in the
    // message.
    const std::string broken =
        GetParam() == "sqlite"
            ? std::string("DRIVER={No Such Driver};Database=x.db;PWD={hun;ter}}2};x=1")
            : "DRIVER={PostgreSQL ANSI};Servername=127.0.0.1;Port=1;Database=d;"
              "Password={hun;ter}}2};x=1";
    // The whole braced value becomes ***, and x=1 after it must survive, which shows that the end
    // of the value was found correctly.
    const std::string shown = GetParam() == "sqlite"
                                  ? "DRIVER={No Such Driver};Database=x.db;PWD=***;x=1"
                                  : "DRIVER={PostgreSQL ANSI};Servername=127.0.0.1;Port=1;"
                                    "Database=d;Password=***;x=1";
    const auto script = dir_.WriteFile("s.sql", "SELECT 1;\n");
    const Result r = RunWithInput(
        dir_.Path(), "--connect '" + broken + "' --user sa --password-stdin " + script.string(),
        "typed-secret\n");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("no connection could be made with the connection string " + shown + "\n"),
              std::string::npos)
        << r.err;
    // Both streams are searched for the password in the connection string and for the one given on
    // standard input.
    for (const char* secret : {"hun;ter", "typed-secret"}) {
        EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << secret << r.out << r.err;
    }
}

// Each TEST_P above runs once with either driver.
INSTANTIATE_TEST_SUITE_P(Drivers, ConnectTest, ::testing::Values("sqlite", "pg"));

// With trust logins the server takes any password, so what shows that the
// credentials arrive is the user the statements run as. Through SQLConnect
// a name may hold anything; in a connection string psqlodbc keeps braces as
// part of a user name, so a plain one goes unbraced, and the password, whose
// braces it takes off, always braced.
TEST(ConnectCredentials, TheUserNameReachesTheServerWithAConnectionStringAndWithADsn) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    // The double quotes let the SQL name hold ";" and "}". Dropping the role first allows for one
    // left on the shared server.
    ASSERT_TRUE(pg->Psql("DROP ROLE IF EXISTS \"o;k}x\"; CREATE ROLE \"o;k}x\" LOGIN"));
    ASSERT_TRUE(pg->Psql("DROP ROLE IF EXISTS plain_role; CREATE ROLE plain_role LOGIN"));
    pg->SetDsn("credentials_dsn");
    nrv::test::TempDir dir;
    const auto script = dir.WriteFile("s.sql", "SELECT current_user AS who;\n");
    // No user is named here, so the plain_role expected at the end can come only from --user.
    const std::string connect =
        "DRIVER={PostgreSQL ANSI};Servername=127.0.0.1;Port=" + std::to_string(pg->Port()) +
        ";Database=postgres";
    // The first case gives no user and gets the one of the data source; the last reaches the same
    // data source through a connection string.
    const struct {
        const char* target;
        const char* user;
        const char* expected;
    } cases[] = {
        {"--dsn credentials_dsn", "", "postgres\n"},
        {"--dsn credentials_dsn", "--user 'o;k}x' --password-stdin", "o;k}x\n"},
        {"--connect 'DSN=credentials_dsn'", "--user=postgres --password-stdin", "postgres\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.user);
        // The first case receives "pw" too, but without --password-stdin.
        const Result r = RunWithInput(
            dir.Path(), std::string(c.target) + " " + c.user + " " + script.string(), "pw\n");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(ListedRows(r.out), c.expected) << r.out;
    }
    // The password holds both "}" and ";", which would break the connection string if it were
    // added without braces and escaping.
    const Result braced = RunWithInput(
        dir.Path(),
        "--connect '" + connect + "' --user plain_role --password-stdin " + script.string(),
        "p}w;x\n");
    EXPECT_EQ(braced.status, 0) << braced.out << braced.err;
    EXPECT_EQ(ListedRows(braced.out), "plain_role\n") << braced.out;
}

} // namespace
