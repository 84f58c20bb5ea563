// The diagnostic fields that a Connection and a ResultSet fill from
// SQLGetDiagRec when they raise an error.
#pragma once

#include "easyodbc/EasyODBCException.h"
#include "odbcenv/Odbc.h"

#include <string>

namespace easyodbc {

struct DiagnosticArea {
    // Always 1: the first record is the one that describes the failure.
    SQLSMALLINT RecordNumber = 1;
    SQLCHAR SqlState[6] = {};
    SQLINTEGER NativeError = 0;
    SQLCHAR MessageText[512] = {};
    SQLSMALLINT TextLength = 0;

    // Reads the first diagnostic record of `handle` and builds the exception.
    // `function` names the ODBC call that failed; it becomes the message when
    // the handle has no record to give (a null handle, or a driver that
    // reports an error without a diagnostic), so an error is never blank.
    EasyODBCException Read(SQLSMALLINT handleType, SQLHANDLE handle, const char* function);
};

// The SQLSTATE of the first diagnostic record of `handle`, or "" when none.
std::string FirstSqlState(SQLSMALLINT handleType, SQLHANDLE handle);

} // namespace easyodbc
