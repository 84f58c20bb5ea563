#include "easyodbc/ResultSet.h"

#include "easyodbc/TextCut.h"
#include "odbcenv/Odbc.h"

#include <cstring>
#include <string>
#include <string_view>

namespace easyodbc {

ResultSet::ResultSet(SQLHSTMT* statement) noexcept : statement_(statement) {
    // Some drivers refuse these attributes (the Access driver does); the layer
    // never reads them, so a refusal is harmless.
    SQLSetStmtAttr(*statement_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_, 0);
    SQLSetStmtAttr(*statement_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0);
}

bool ResultSet::Fetch() {
    try {
        SQLRETURN rc = SQL_ERROR;
        const char* function = "SQLFetchScroll";
        if (!plainFetch_) {
            rc = SQLFetchScroll(*statement_, SQL_FETCH_NEXT, 0);
            // A driver without SQLFetchScroll (IM001) still lists its rows
            // through the plain forward fetch, which every driver has.
            if (rc == SQL_ERROR && FirstSqlState(SQL_HANDLE_STMT, *statement_) == "IM001") {
                plainFetch_ = true;
            }
        }
        if (plainFetch_) {
            function = "SQLFetch";
            rc = SQLFetch(*statement_);
        }
        if (rc == SQL_NO_DATA) {
            return false;
        }
        // SQL_INVALID_HANDLE counts as a failure too: taken as a row it would
        // make the caller's listing loop forever.
        if (rc < 0) {
            RaiseError(function);
        }
        return true;
    } catch (const EasyODBCException&) {
        throw;
    } catch (...) {
        RaiseError("SQLFetchScroll");
    }
}

bool ResultSet::GetData(SQLUSMALLINT column, char* buffer, SQLLEN length) {
    try {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(*statement_, column, SQL_C_CHAR, buffer, length, &indicator);
        if (rc < 0) {
            RaiseError("SQLGetData");
        }
        // Drivers write nothing for a NULL, which would leave the previous
        // value's text in a reused buffer.
        if (indicator == SQL_NULL_DATA && length > 0) {
            const std::size_t n = std::min<std::size_t>(4, static_cast<std::size_t>(length - 1));
            std::memcpy(buffer, "NULL", n);
            buffer[n] = '\0';
        } else if (rc == SQL_SUCCESS_WITH_INFO && length > 0 &&
                   (indicator == SQL_NO_TOTAL || indicator >= length)) {
            EndCutValue(column, buffer, length);
        }
        return true;
    } catch (const EasyODBCException&) {
        throw;
    } catch (...) {
        RaiseError("SQLGetData");
    }
}

void ResultSet::EndCutValue(SQLUSMALLINT column, char* buffer, SQLLEN length) {
    // The value was cut at the buffer's end, which may split a character of
    // UTF-8 text; whether it did, only the bytes after the cut can say.
    const auto limit = static_cast<std::size_t>(length - 1);
    const std::string_view cut(buffer, strnlen(buffer, limit));
    if (cut.size() < limit || WholeUtf8Length(cut) == limit) {
        return;
    }
    char next[8] = {};
    SQLLEN more = 0;
    const SQLRETURN rc = SQLGetData(*statement_, column, SQL_C_CHAR, next, sizeof next, &more);
    std::string bytes(cut);
    // A driver that cannot go on reading a value leaves it unknown: the
    // character is then taken as split.
    const bool complete = rc == SQL_SUCCESS || rc == SQL_NO_DATA;
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        bytes.append(next, strnlen(next, sizeof next - 1));
    }
    buffer[ShownLength(bytes, limit, complete)] = '\0';
}

ColumnList ResultSet::GetColumns() {
    try {
        ColumnList list;
        SQLSMALLINT count = 0;
        SQLRETURN rc = SQLNumResultCols(*statement_, &count);
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
            RaiseError("SQLNumResultCols");
        }
        list.Count = count;
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            ColumnInfo info;
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT dataType = 0;
            SQLSMALLINT decimalDigits = 0;
            SQLSMALLINT nullable = 0;
            rc = SQLDescribeCol(*statement_, static_cast<SQLUSMALLINT>(i),
                                reinterpret_cast<SQLCHAR*>(info.Name),
                                static_cast<SQLSMALLINT>(sizeof info.Name), &nameLength, &dataType,
                                &info.ColumnSize, &decimalDigits, &nullable);
            if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
                RaiseError("SQLDescribeCol");
            }
            info.DataType = dataType;
            info.DecimalDigits = decimalDigits;
            info.Nullable = nullable;
            list.AddColumn(info);
        }
        return list;
    } catch (const EasyODBCException&) {
        throw;
    } catch (...) {
        RaiseError("SQLDescribeCol");
    }
}

void ResultSet::RaiseError(const char* function) {
    throw diag_.Read(SQL_HANDLE_STMT, *statement_, function);
}

} // namespace easyodbc
