// A listing read in blocks gives what reading a row at a time with
// SQLGetData gives: the same rows, the same value texts, and a failure at the
// same row with the same message, whatever the data source streams.
#include "easyodbc/ResultSetRows.h"

#include "easyodbc/Connection.h"
#include "support/HostPath.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using easyodbc::Connection;
using easyodbc::EasyODBCException;
using nrv::test::OdbcSandbox;
using nrv::test::PgServer;

namespace {

struct Listing {
    std::vector<std::string> rows;
    std::string error;
    bool inBlocks = false;
};

void Join(std::string& line, std::string_view piece) {
    if (!line.empty()) {
        line += ", ";
    }
    line += piece;
}

Listing ReadInBlocks(Connection& c, const std::string& sql) {
    Listing out;
    try {
        easyodbc::ResultSet rs = c.ExecuteQuery(sql);
        const easyodbc::ColumnList columns = rs.GetColumns();
        easyodbc::ResultSetRows rows(rs, columns.Count, c.DriverName());
        out.inBlocks = rows.InBlocks();
        while (rows.Next()) {
            std::string line;
            for (int i = 1; i <= columns.Count; ++i) {
                Join(line, rows.Value(i));
            }
            out.rows.push_back(line);
        }
    } catch (const EasyODBCException& e) {
        out.error = e.GetErrorText();
    }
    return out;
}

Listing ReadRowAtATime(Connection& c, const std::string& sql) {
    Listing out;
    try {
        easyodbc::ResultSet rs = c.ExecuteQuery(sql);
        const easyodbc::ColumnList columns = rs.GetColumns();
        char value[1000];
        while (rs.Fetch()) {
            std::string line;
            for (int i = 1; i <= columns.Count; ++i) {
                rs.GetData(static_cast<SQLUSMALLINT>(i), value, sizeof value);
                Join(line, value);
            }
            out.rows.push_back(line);
        }
    } catch (const EasyODBCException& e) {
        out.error = e.GetErrorText();
    }
    return out;
}

struct Case {
    std::string sql;
    // How many rows come before the failure, or the whole count.
    std::size_t rows;
    bool fails;
};

// Lists every case both ways on `dsn` and compares; `blocks` says whether
// the block path is expected to be taken.
void ExpectSameListings(const std::string& dsn, const std::vector<Case>& cases, bool blocks) {
    Connection c;
    c.Open(dsn, "", "");
    for (const Case& k : cases) {
        SCOPED_TRACE(dsn + ": " + k.sql.substr(0, 120));
        const Listing single = ReadRowAtATime(c, k.sql);
        const Listing block = ReadInBlocks(c, k.sql);
        EXPECT_EQ(block.rows, single.rows);
        EXPECT_EQ(block.error, single.error);
        EXPECT_EQ(single.rows.size(), k.rows);
        EXPECT_EQ(!single.error.empty(), k.fails) << single.error;
        if (!k.fails || k.rows > 0) {
            EXPECT_EQ(block.inBlocks, blocks);
        }
    }
}

// A recursive count of `n` rows whose row `bad` fails with an integer
// overflow when fetched (0: none fails).
std::string SqliteRows(int n, int bad) {
    return "WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n WHERE g < " +
           std::to_string(n) + ") SELECT g, 'row ' || g, abs(CASE WHEN g = " + std::to_string(bad) +
           " THEN -9223372036854775807 - 1 ELSE g END) FROM n";
}

TEST(ResultSetRowsTest, SqliteInMemoryAndStreamedAlike) {
    nrv::test::TempDir dir;
    const auto db = dir.Path() / "rows.db";
    OdbcSandbox::Instance().SetSqliteDsn("rows_sqlite", db);
    OdbcSandbox::Instance().SetDsn(
        "rows_sqlite_step",
        {{"Driver", "SQLite3"}, {"Database", nrv::test::HostPath(db)}, {"StepAPI", "1"}});
    {
        Connection c;
        c.Open("rows_sqlite", "", "");
        c.Execute("CREATE TABLE v (id INT, v TEXT)");
        const std::string a(998, 'a');
        // Long and cut values, a split UTF-8 character, a Latin-1 letter at
        // the cut that starts no character, NULL and empty.
        for (const std::string& v : {a + "\xC3\xA9zz", a + "\xE9xyz", a + "a\xE2\x82\xAC",
                                     std::string(1500, 'w'), std::string("x"), std::string()}) {
            c.Execute("INSERT INTO v VALUES (1, '" + v + "')");
        }
        c.Execute("INSERT INTO v VALUES (2, NULL)");
    }
    const std::vector<Case> cases = {
        {"SELECT id, v FROM v", 7, false},
        {"SELECT id FROM v WHERE id > 5", 0, false},
        {SqliteRows(1000, 0), 1000, false},
        // Blocks of 8, 16, ... 256 rows: fails in the middle of one, at the
        // first row of one (249 = 8 + 16 + 32 + 64 + 128 + 1), inside the
        // first, and at the very first row.
        {SqliteRows(1000, 300), 299, true},
        {SqliteRows(1000, 249), 248, true},
        {SqliteRows(1000, 5), 4, true},
        {SqliteRows(1000, 1), 0, true},
    };
    ExpectSameListings("rows_sqlite_step", cases, true);
    // Built whole in memory, a result that fails does so before any row.
    std::vector<Case> inMemory = cases;
    for (Case& k : inMemory) {
        k.rows = k.fails ? 0 : k.rows;
    }
    ExpectSameListings("rows_sqlite", inMemory, true);
    Connection c;
    c.Open("rows_sqlite", "", "");
    const Listing cut = ReadInBlocks(c, "SELECT v FROM v");
    ASSERT_EQ(cut.rows.size(), 7u);
    EXPECT_EQ(cut.rows[0], std::string(998, 'a')) << "a split character goes";
    EXPECT_EQ(cut.rows[1], std::string(998, 'a') + "\xE9") << "a Latin-1 letter stays";
    EXPECT_EQ(cut.rows[3], std::string(999, 'w'));
    EXPECT_EQ(cut.rows[6], "NULL");
}

TEST(ResultSetRowsTest, PostgreSqlHeldAndStreamedAlike) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    pg->SetDsn("rows_pg");
    // The rows come from the server 7 at a time as they are fetched; a row
    // that fails fails the whole round trip's rows.
    OdbcSandbox::Instance().SetDsn("rows_pg_stream", {{"Driver", "PostgreSQL ANSI"},
                                                      {"Servername", "127.0.0.1"},
                                                      {"Port", std::to_string(pg->Port())},
                                                      {"Database", "postgres"},
                                                      {"Username", "postgres"},
                                                      {"UseDeclareFetch", "1"},
                                                      {"Fetch", "7"}});
    const std::string a(998, 'a');
    const std::vector<Case> held = {
        {"SELECT g, 'row ' || g, g * 1.25, g % 2 = 0, NULL, DATE '2026-12-25' + g, "
         "decode('00ff', 'hex') FROM generate_series(1, 2000) g",
         2000, false},
        {"SELECT v FROM (VALUES ('" + a + "\xC3\xA9zz'), ('" + a + "a\xE2\x82\xAC'), ('" +
             std::string(1500, 'w') + "'), ('')) t(v)",
         4, false},
        {"SELECT g FROM generate_series(1, 0) g", 0, false},
    };
    ExpectSameListings("rows_pg", held, true);
    std::vector<Case> streamed = held;
    // The row of g = 1000 fails on the server: the rows of the round trips
    // before it are listed (994 = 7 * 142), then the error.
    streamed.push_back({"SELECT 1/(1000-g) FROM generate_series(1,2000) g", 994, true});
    ExpectSameListings("rows_pg_stream", streamed, false);
}

TEST(ResultSetRowsTest, ADriverWithoutBlockFetchesListsARowAtATime) {
    // mdbtools answers SQLFetchScroll with IM001 "not supported".
    nrv::test::TempDir dir;
    const auto mdb = dir.Path() / "db.mdb";
    std::filesystem::copy_file(std::string(NRV_FIXTURES_DIR) + "/access/V2000_no-password.mdb",
                               mdb);
    OdbcSandbox::Instance().SetDsn(
        "rows_mdb", {{"Driver", "MDBTools"}, {"Database", nrv::test::HostPath(mdb)}});
    ExpectSameListings("rows_mdb", {{"SELECT * FROM Table1", 3, false}}, false);
}

} // namespace
