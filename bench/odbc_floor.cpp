// The floor of the connection-per-statement design: the same ODBC calls that
// nrvsqldivevi-cli makes for a script, in the same order, with no logging and
// no error handling beyond stopping. A run of the real program is measured
// against this one.
//
//   odbc_floor DSN SCRIPT
#include "odbcenv/Odbc.h"
#include "script/ScriptStream.h"
#include "script/StatementReader.h"

#include <cstdio>
#include <string>

namespace {

// ODBC takes text as non-const unsigned characters, so callers need a modifiable string that
// outlives the call.
SQLCHAR* Chars(std::string& s) {
    return reinterpret_cast<SQLCHAR*>(s.data());
}

struct Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// Takes the DSN by value to have a modifiable copy for Chars. User name and password go in as
// empty texts of length 0.
bool Connect(Handles& h, std::string dsn) {
    std::string empty;
    SQLAllocEnv(&h.env);
    SQLAllocConnect(h.env, &h.dbc);
    // Errors are negative in ODBC, so SQL_SUCCESS_WITH_INFO (1) still counts as connected.
    if (SQLConnect(h.dbc, Chars(dsn), static_cast<SQLSMALLINT>(dsn.size()), Chars(empty), 0,
                   Chars(empty), 0) < 0) {
        return false;
    }
    SQLAllocStmt(h.dbc, &h.stmt);
    return true;
}

// Frees children before parents: the statement, then the connection, which must be disconnected
// before it can be freed, then the environment.
void Disconnect(Handles& h) {
    SQLFreeStmt(h.stmt, SQL_CLOSE);
    SQLFreeStmt(h.stmt, SQL_DROP);
    SQLDisconnect(h.dbc);
    SQLFreeConnect(h.dbc);
    SQLFreeEnv(h.env);
}

// Swaps the statement handle for a new one, runs the text directly and reads every column of each
// row as text, discarding the values.
void Query(Handles& h, std::string& sql) {
    SQLFreeStmt(h.stmt, SQL_CLOSE);
    SQLHSTMT fresh = SQL_NULL_HSTMT;
    SQLAllocStmt(h.dbc, &fresh);
    SQLFreeStmt(h.stmt, SQL_DROP);
    h.stmt = fresh;
    SQLSetStmtAttr(h.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC),
                   SQL_IS_INTEGER);
    // A timeout of 0 means no limit, unlike the 180 seconds in Execute.
    SQLSetStmtAttr(h.stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0),
                   SQL_IS_UINTEGER);
    SQLExecDirect(h.stmt, Chars(sql), static_cast<SQLINTEGER>(sql.size()));
    SQLUSMALLINT status[10];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(h.stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(h.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSMALLINT count = 0;
    SQLNumResultCols(h.stmt, &count);
    // Columns count from 1; a statement without a result set has a count of 0 and skips this loop.
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[51];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(h.stmt, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength, &type,
                       &size, &digits, &nullable);
    }
    char value[1000];
    SQLRETURN rc;
    // SQL_NO_DATA is 100, so the sign test alone would not end the loop; an error such as -1 ends
    // it too.
    while ((rc = SQLFetchScroll(h.stmt, SQL_FETCH_NEXT, 0)) >= 0 && rc != SQL_NO_DATA) {
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            SQLLEN indicator = 0;
            SQLGetData(h.stmt, static_cast<SQLUSMALLINT>(i), SQL_C_CHAR, value, sizeof value,
                       &indicator);
        }
    }
}

void Execute(Handles& h, std::string& sql) {
    SQLSetStmtOption(h.stmt, SQL_QUERY_TIMEOUT, 180);
    // SQL_NTS makes the driver look for the terminating null, which std::string keeps after its
    // data; Query passes the length instead.
    SQLPrepare(h.stmt, Chars(sql), SQL_NTS);
    SQLExecute(h.stmt);
    SQLLEN count = -1;
    SQLRowCount(h.stmt, &count);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: odbc_floor DSN SCRIPT\n");
        return 64;
    }
    // This connection stays open for the whole run, but no statement goes through it.
    Handles control;
    if (!Connect(control, argv[1])) {
        std::fprintf(stderr, "odbc_floor: cannot connect to %s\n", argv[1]);
        return 2;
    }
    script::ScriptStream input;
    if (!input.Open(argv[2])) {
        std::fprintf(stderr, "odbc_floor: cannot open %s\n", argv[2]);
        return 2;
    }
    script::StatementReader reader;
    std::string statement;
    long count = 0;
    while (!input.Eof() && reader.ReadNextStatement(input, statement)) {
        if (statement.empty()) {
            break; // a lone ";" ends the script
        }
        Handles h;
        if (!Connect(h, argv[1])) {
            return 2;
        }
        // The match is case-sensitive and looks anywhere in the text: "INSERT INTO t SELECT 1"
        // goes to Query, "select 1" to Execute.
        if (statement.find("SELECT ") != std::string::npos) {
            Query(h, statement);
        } else {
            Execute(h, statement);
        }
        Disconnect(h);
        ++count;
    }
    Disconnect(control);
    std::fprintf(stderr, "odbc_floor: %ld statements\n", count);
    return 0;
}
