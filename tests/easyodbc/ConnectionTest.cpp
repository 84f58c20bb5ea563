// The ODBC layer against real drivers: SQLite and PostgreSQL (and the Access
// driver of mdbtools for its missing SQLFetchScroll). What the drivers do
// differently is written down here as facts, not special-cased in the code.
#include "easyodbc/Connection.h"

#include "support/HostPath.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using easyodbc::Connection;
using easyodbc::EasyODBCException;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;

namespace {

struct DriverCase {
    std::string name;
    // What SQLRowCount leaves after CREATE TABLE: SQLite says 0, PostgreSQL
    // leaves the variable untouched, so the layer's -1 stands.
    SQLLEN rowCountAfterCreate;
    // The start of the driver's message for "SELEC 1".
    std::string syntaxError;
};

void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverTest : public ::testing::TestWithParam<DriverCase> {
protected:
    void SetUp() override {
        if (GetParam().name == "sqlite") {
            dir_ = std::make_unique<nrv::test::TempDir>();
            OdbcSandbox::Instance().SetSqliteDsn(dsn_, dir_->Path() / "t.db");
        } else {
            PgServer* pg = PgServer::Shared();
            ASSERT_NE(pg, nullptr) << PgServer::StartError();
            ASSERT_TRUE(pg->Psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"));
            pg->SetDsn(dsn_);
        }
        try {
            conn_.Open(dsn_, "", "");
        } catch (const EasyODBCException& e) {
            FAIL() << "cannot open " << dsn_ << ": " << e.GetErrorText();
        }
    }

    std::string dsn_ = "layer_" + GetParam().name;
    std::unique_ptr<nrv::test::TempDir> dir_;
    Connection conn_;
};

TEST_P(DriverTest, CountsAffectedRowsAndReportsDriverFacts) {
    EXPECT_EQ(conn_.Execute("CREATE TABLE t (id INT, name VARCHAR(2000))"),
              GetParam().rowCountAfterCreate);
    EXPECT_EQ(conn_.Execute("INSERT INTO t VALUES (1, 'x')"), 1);
    // A change touching no rows is a success with a count of 0.
    EXPECT_EQ(conn_.Execute("UPDATE t SET name = 'y' WHERE id = 42"), 0);
    EXPECT_EQ(conn_.Execute("DELETE FROM t WHERE id = 42"), 0);
}

TEST_P(DriverTest, ListsColumnsAndValuesAsText) {
    conn_.Execute("CREATE TABLE t (id INT, name VARCHAR(2000))");
    conn_.Execute("INSERT INTO t VALUES (1, 'x')");
    conn_.Execute("INSERT INTO t VALUES (2, NULL)");
    conn_.Execute("INSERT INTO t VALUES (3, '" + std::string(1500, 'v') + "')");

    // Both drivers answer the dynamic-cursor request with another cursor type
    // and SQL_SUCCESS_WITH_INFO; the query still runs.
    easyodbc::ResultSet rs =
        conn_.ExecuteQuery("SELECT id, name AS " + std::string(60, 'c') + " FROM t ORDER BY id");
    easyodbc::ColumnList cols = rs.GetColumns();
    ASSERT_EQ(cols.Count, 2);
    easyodbc::ColumnInfo info;
    ASSERT_TRUE(cols.GetColumn(2, info));
    EXPECT_EQ(std::string(info.Name), std::string(50, 'c')) << "names are cut to 50 characters";

    char value[1000];
    ASSERT_TRUE(rs.Fetch());
    ASSERT_TRUE(rs.GetData(2, value, sizeof value));
    EXPECT_STREQ(value, "x");
    ASSERT_TRUE(rs.Fetch());
    ASSERT_TRUE(rs.GetData(2, value, sizeof value));
    EXPECT_STREQ(value, "NULL") << "a NULL must not show the previous value";
    ASSERT_TRUE(rs.Fetch());
    ASSERT_TRUE(rs.GetData(2, value, sizeof value));
    EXPECT_EQ(std::string(value), std::string(999, 'v'));
    EXPECT_FALSE(rs.Fetch());
}

TEST_P(DriverTest, AValueCutAtTheBufferEndsAtAWholeUtf8Character) {
    // The buffer holds 999 bytes: a character of UTF-8 text that the cut
    // would split goes; text in another encoding keeps every byte.
    const std::string a(996, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {a + "aa\xC3\xA9zz", a + "aa"}, // é split after its first byte
        {a + "a\xE2\x82\xAC", a + "a"}, // € split after two of three
        {a + "\xF0\x9F\x98\x80x", a},   // an emoji split after three of four
        {a + "a\xC3\xA9"
             "b",
         a + "a\xC3\xA9"},                                      // é whole at the end: kept
        {"\xE9" + a + "\xE9\xE9\xE9", "\xE9" + a + "\xE9\xE9"}, // Latin-1 is no UTF-8
        // A Latin-1 letter that looks like a UTF-8 lead byte, with ASCII
        // before it: what follows the cut shows it starts no character.
        {a + "aa\xE9xy", a + "aa\xE9"},
        {a + "aa\xC3", a + "aa\xC3"}, // the value ends inside it
    };
    // The PostgreSQL database here is UTF-8: it refuses the Latin-1 bytes.
    const std::size_t count = std::size(cases) - (GetParam().name == "postgres" ? 3 : 0);
    conn_.Execute("CREATE TABLE t (id INT, v VARCHAR(2000))");
    for (std::size_t i = 0; i < count; ++i) {
        try {
            conn_.Execute("INSERT INTO t VALUES (" + std::to_string(i) + ", '" + cases[i].first +
                          "')");
        } catch (const EasyODBCException& e) {
            FAIL() << i << ": " << e.GetErrorText();
        }
    }
    easyodbc::ResultSet rs = conn_.ExecuteQuery("SELECT v FROM t ORDER BY id");
    char value[1000];
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(rs.Fetch());
        ASSERT_TRUE(rs.GetData(1, value, sizeof value));
        EXPECT_EQ(std::string(value), cases[i].second) << i;
    }
}

TEST_P(DriverTest, RaisesTheDriversMessage) {
    try {
        conn_.Execute("SELEC 1");
        FAIL() << "a syntax error must raise";
    } catch (const EasyODBCException& e) {
        EXPECT_EQ(e.GetErrorText().rfind(GetParam().syntaxError, 0), 0u) << e.GetErrorText();
    }
    // A message longer than the 512-byte diagnostic buffer arrives cut.
    try {
        conn_.Execute("SELECT * FROM " + std::string(700, 'q'));
        FAIL();
    } catch (const EasyODBCException& e) {
        EXPECT_LE(e.GetErrorText().size(), 511u);
        EXPECT_FALSE(e.GetErrorText().empty());
    }
}

TEST_P(DriverTest, StatementWithoutResultSetHasNoColumns) {
    conn_.Execute("CREATE TABLE t (id INT)");
    easyodbc::ResultSet rs = conn_.ExecuteQuery("INSERT INTO t VALUES (1)");
    easyodbc::ColumnList cols = rs.GetColumns();
    EXPECT_EQ(cols.Count, 0);
    EXPECT_TRUE(cols.Columns.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverTest,
    ::testing::Values(DriverCase{"sqlite", 0, "[SQLite]near \"SELEC\": syntax error (1)"},
                      DriverCase{"postgres", -1, "ERROR: syntax error at or near \"SELEC\""}),
    [](const auto& tp) { return tp.param.name; });

TEST(ConnectionTest, NotOpenErrorsAndRepeatedClose) {
    Connection c;
    try {
        c.Execute("SELECT 1");
        FAIL();
    } catch (const EasyODBCException& e) {
        EXPECT_EQ(e.GetErrorText(), "Call Open() before Execute()");
        EXPECT_EQ(e.Code, -1);
    }
    try {
        (void)c.ExecuteQuery("SELECT 1");
        FAIL();
    } catch (const EasyODBCException& e) {
        EXPECT_EQ(e.GetErrorText(), "Connection not opened");
        EXPECT_EQ(e.Code, -1);
    }
    c.Close();
    c.Close();
    EXPECT_FALSE(c.IsOpen());
}

TEST(ConnectionTest, UnknownDataSourceLeavesItClosed) {
    Connection c;
    try {
        c.Open("no_such_dsn", "", "");
        FAIL();
    } catch (const EasyODBCException& e) {
        EXPECT_EQ(
            e.GetErrorText(),
            "[unixODBC][Driver Manager]Data source name not found and no default driver specified");
    }
    EXPECT_FALSE(c.IsOpen());
    EXPECT_THROW(c.Execute("SELECT 1"), EasyODBCException);
}

TEST(ConnectionTest, StatementHoldingNulIsNotSentCut) {
    nrv::test::TempDir dir;
    OdbcSandbox::Instance().SetSqliteDsn("layer_nul", dir.Path() / "n.db");
    Connection c;
    c.Open("layer_nul", "", "");
    c.Execute("CREATE TABLE t (id INT)");
    c.Execute("INSERT INTO t VALUES (1)");
    const std::string sql("DELETE FROM t\0 WHERE id = 2", 27);
    EXPECT_THROW(c.Execute(sql), EasyODBCException);
    EXPECT_THROW((void)c.ExecuteQuery(sql), EasyODBCException);
    easyodbc::ResultSet rs = c.ExecuteQuery("SELECT COUNT(*) FROM t");
    char value[16];
    ASSERT_TRUE(rs.Fetch());
    rs.GetData(1, value, sizeof value);
    EXPECT_STREQ(value, "1") << "the cut DELETE must not have run";
}

TEST(ConnectionTest, FetchWithoutResultSetNamesTheCallWhenTheDriverSaysNothing) {
    // The SQLite driver fails this fetch with no diagnostic record at all.
    nrv::test::TempDir dir;
    OdbcSandbox::Instance().SetSqliteDsn("layer_nodiag", dir.Path() / "d.db");
    Connection c;
    c.Open("layer_nodiag", "", "");
    c.Execute("CREATE TABLE a (x INT)");
    c.Execute("CREATE TABLE b (x INT)");
    easyodbc::ResultSet rs = c.ExecuteQuery("INSERT INTO a SELECT * FROM b");
    try {
        rs.Fetch();
        FAIL();
    } catch (const EasyODBCException& e) {
        EXPECT_NE(e.GetErrorText().find("SQLFetchScroll"), std::string::npos) << e.GetErrorText();
    }
}

TEST(ConnectionTest, DriverWithoutFetchScrollStillListsRows) {
    // mdbtools answers SQLFetchScroll with IM001 "not supported".
    nrv::test::TempDir dir;
    const auto mdb = dir.Path() / "db.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    OdbcSandbox::Instance().SetDsn(
        "layer_mdb", {{"Driver", "MDBTools"}, {"Database", nrv::test::HostPath(mdb)}});
    Connection c;
    c.Open("layer_mdb", "", "");
    easyodbc::ResultSet rs = c.ExecuteQuery("SELECT * FROM Table1");
    char value[1000];
    std::string rows;
    while (rs.Fetch()) {
        rs.GetData(2, value, sizeof value);
        rows += std::string(value) + ";";
    }
    EXPECT_EQ(rows, "One;Two;Three;");
}

TEST(ColumnListTest, GetColumnClampsAndKeepsTargetWhenEmpty) {
    easyodbc::ColumnList list;
    easyodbc::ColumnInfo target;
    std::snprintf(target.Name, sizeof target.Name, "keep");
    EXPECT_FALSE(list.GetColumn(1, target));
    EXPECT_STREQ(target.Name, "keep");

    easyodbc::ColumnInfo a, b;
    std::snprintf(a.Name, sizeof a.Name, "a");
    std::snprintf(b.Name, sizeof b.Name, "b");
    list.AddColumn(a);
    list.AddColumn(b);
    for (int index : {0, -3, 1}) {
        ASSERT_TRUE(list.GetColumn(index, target));
        EXPECT_STREQ(target.Name, "a") << index;
    }
    ASSERT_TRUE(list.GetColumn(2, target));
    EXPECT_STREQ(target.Name, "b");
}

} // namespace
