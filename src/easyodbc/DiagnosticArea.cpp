#include "easyodbc/DiagnosticArea.h"

#include "odbcenv/Odbc.h"

#include <cstring>

namespace easyodbc {

EasyODBCException DiagnosticArea::Read(SQLSMALLINT handleType, SQLHANDLE handle,
                                       const char* function) {
    SQLRETURN rc = SQL_ERROR;
    if (handle != SQL_NULL_HANDLE) {
        rc = SQLGetDiagRec(handleType, handle, RecordNumber, SqlState, &NativeError, MessageText,
                           static_cast<SQLSMALLINT>(sizeof MessageText), &TextLength);
    }
    // 01S02 "option value changed" only ever comes with a success (an option
    // was substituted). Seen on a failed call it is left over from an earlier
    // one (the SQLite driver keeps it after the cursor substitution) and says
    // nothing about this failure.
    const bool leftOver = std::strcmp(reinterpret_cast<const char*>(SqlState), "01S02") == 0;
    if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && MessageText[0] != '\0' && !leftOver) {
        return EasyODBCException(reinterpret_cast<const char*>(MessageText), NativeError);
    }
    std::string text = std::string(function) + " failed and the driver gave no diagnostic message";
    return EasyODBCException(text, -1);
}

std::string FirstSqlState(SQLSMALLINT handleType, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[8];
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text, sizeof text, &len);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        return {};
    }
    return reinterpret_cast<const char*>(state);
}

} // namespace easyodbc
