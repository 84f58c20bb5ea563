// Walks the rows of a query and reads each column as text.
#pragma once

#include "easyodbc/ColumnList.h"
#include "easyodbc/DiagnosticArea.h"
#include "odbcenv/Odbc.h"

namespace easyodbc {

// A ResultSet reads its Connection's current statement handle at every call
// and has registered the addresses of its own row counters with that
// statement, so it is built in place (Connection::ExecuteQuery returns it by
// guaranteed elision) and is never copied or moved. It owns nothing and must
// not outlive its Connection.
class ResultSet {
public:
    explicit ResultSet(SQLHSTMT* statement) noexcept;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    // True when the next row is current, false after the last row.
    bool Fetch();
    // Writes the current row's value of `column` (1-based) as text of at most
    // `length` - 1 bytes and a NUL. An SQL NULL is written as the text NULL.
    // A longer value loses a UTF-8 character that the cut splits.
    bool GetData(SQLUSMALLINT column, char* buffer, SQLLEN length);
    ColumnList GetColumns();

    [[noreturn]] void RaiseError(const char* function);

    // The statement handle the rows are read from, as the connection holds it
    // now.
    SQLHSTMT Statement() const noexcept { return *statement_; }

private:
    // Ends a value that the buffer cut at a whole character, if it was text.
    void EndCutValue(SQLUSMALLINT column, char* buffer, SQLLEN length);

    SQLHSTMT* statement_;
    SQLULEN rowsFetched_ = 0;
    SQLUSMALLINT rowStatus_[10] = {};
    DiagnosticArea diag_;
    // Set once a driver has answered SQLFetchScroll with "not supported".
    bool plainFetch_ = false;
};

} // namespace easyodbc
