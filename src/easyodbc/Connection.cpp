#include "easyodbc/Connection.h"

#include "core/WipeSecret.h"
#include "easyodbc/LoginTimeout.h"
#include "easyodbc/ResultSetCursor.h"
#include "odbcenv/Odbc.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace easyodbc {
namespace {

// Texts go to the driver with their byte length up to the first NUL.
SQLSMALLINT TextLength(const std::string& s) {
    const std::size_t n = std::strlen(s.c_str());
    return static_cast<SQLSMALLINT>(
        std::min<std::size_t>(n, std::numeric_limits<SQLSMALLINT>::max()));
}

SQLCHAR* Chars(std::string& s) {
    return reinterpret_cast<SQLCHAR*>(s.data());
}

// The call-level interface takes statement text through a pointer to
// non-const characters but only reads it.
SQLCHAR* StatementChars(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

// A length the driver would take as another one is refused, never cut.
SQLINTEGER StatementLength(const std::string& sql) {
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max())) {
        throw EasyODBCException("The statement of " + std::to_string(sql.size()) +
                                    " bytes is longer than an ODBC call can take and was not sent",
                                -1);
    }
    return static_cast<SQLINTEGER>(sql.size());
}

// A driver reads statement text only up to a NUL byte, so a statement that
// holds one would run as a shorter statement than the script says. It is
// refused instead of being sent cut.
void RefuseEmbeddedNul(std::string_view sql) {
    const auto pos = sql.find('\0');
    if (pos != std::string_view::npos) {
        throw EasyODBCException("The statement holds a NUL byte at offset " + std::to_string(pos) +
                                    " and was not sent to the driver",
                                -1);
    }
}

} // namespace

void Connection::Open(std::string_view dsn, std::string_view user, std::string_view password) {
    OpenWith("SQLConnect", [dsn, user, password](SQLHDBC dbc) {
        std::string d(dsn), u(user), p(password);
        const SQLRETURN rc = SQLConnect(dbc, Chars(d), TextLength(d), Chars(u), TextLength(u),
                                        Chars(p), TextLength(p));
        core::WipeSecret(p);
        return rc;
    });
}

void Connection::OpenWithConnectionString(std::string_view connectionString) {
    OpenWith("SQLDriverConnect", [connectionString](SQLHDBC dbc) {
        // The string may carry a password: the copy is wiped, and the driver
        // is given no buffer to write the completed string into.
        std::string text(connectionString);
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, Chars(text), TextLength(text), nullptr,
                                              0, nullptr, SQL_DRIVER_NOPROMPT);
        core::WipeSecret(text);
        return rc;
    });
}

void Connection::OpenWith(const char* connectFunction,
                          const std::function<SQLRETURN(SQLHDBC)>& connect) {
    Close();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;

    // Reads the failure's diagnostic before the handles it lives on go.
    auto fail = [&](SQLSMALLINT type, SQLHANDLE handle, const char* function) {
        EasyODBCException error = diag_.Read(type, handle, function);
        if (connected) {
            SQLDisconnect(dbc);
        }
        if (dbc != SQL_NULL_HDBC) {
            SQLFreeConnect(dbc);
        }
        if (env != SQL_NULL_HENV) {
            SQLFreeEnv(env);
        }
        throw error;
    };

    const char* step = "SQLAllocEnv";
    try {
        if (SQLAllocEnv(&env) < 0) {
            fail(SQL_HANDLE_ENV, env, "SQLAllocEnv");
        }
        step = "SQLAllocConnect";
        if (SQLAllocConnect(env, &dbc) < 0) {
            fail(SQL_HANDLE_ENV, env, "SQLAllocConnect");
        }
        // A server that accepts the connection and never answers would
        // otherwise hold the login for ever. A driver that cannot bound the
        // login refuses the attribute; the connect goes ahead all the same.
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(LoginTimeout())),
                          SQL_IS_UINTEGER);
        step = connectFunction;
        if (connect(dbc) < 0) {
            fail(SQL_HANDLE_DBC, dbc, connectFunction);
        }
        connected = true;
        step = "SQLAllocStmt";
        if (SQLAllocStmt(dbc, &stmt) < 0) {
            fail(SQL_HANDLE_DBC, dbc, "SQLAllocStmt");
        }
    } catch (const EasyODBCException&) {
        throw;
    } catch (...) {
        if (dbc != SQL_NULL_HDBC) {
            fail(SQL_HANDLE_DBC, dbc, step);
        }
        fail(SQL_HANDLE_ENV, env, step);
    }
    environment_ = env;
    connection_ = dbc;
    SetStatement(stmt);
    open_ = true;
}

void Connection::SetStatement(SQLHSTMT statement) noexcept {
    const std::lock_guard lock(cancelMutex_);
    statement_ = statement;
}

void Connection::ThrowIfCancelled() const {
    if (Cancelled()) {
        throw EasyODBCException("The statement was cancelled before it was sent to the driver", -1);
    }
}

bool Connection::Cancelled() const {
    const std::lock_guard lock(cancelMutex_);
    return cancelled_;
}

void Connection::Cancel() noexcept {
    // The lock keeps the handle from being replaced or freed while the
    // driver is asked; it is never held while a statement runs.
    const std::lock_guard lock(cancelMutex_);
    cancelled_ = true;
    if (statement_ != SQL_NULL_HSTMT) {
        SQLCancel(statement_);
    }
}

SQLLEN Connection::Execute(const std::string& sql) {
    if (!open_) {
        throw EasyODBCException("Call Open() before Execute()", -1);
    }
    executedResultSet_ = false;
    try {
        RefuseEmbeddedNul(sql);
        ThrowIfCancelled();
        StatementLength(sql);
        if (queried_) {
            // A connection that runs several statements: the handle of the
            // last listing may still hold its cursor and its ResultSet's
            // counters.
            ReplaceStatement();
            queried_ = false;
        }
        SQLSetStmtOption(statement_, SQL_QUERY_TIMEOUT, queryTimeout_.value_or(180));
        if (direct_) {
            // SQL_NO_DATA (nothing touched) is a success.
            if (SQLExecDirect(statement_, StatementChars(sql), StatementLength(sql)) < 0) {
                RaiseError("STMT", "SQLExecDirect");
            }
        } else {
            if (SQLPrepare(statement_, StatementChars(sql), SQL_NTS) == SQL_ERROR) {
                RaiseError("STMT", "SQLPrepare");
            }
            if (SQLExecute(statement_) < 0) {
                RaiseError("STMT", "SQLExecute");
            }
        }
        SQLLEN count = -1;
        SQLRowCount(statement_, &count);
        CloseUnreadResult();
        return count;
    } catch (const EasyODBCException&) {
        throw;
    } catch (...) {
        RaiseError("STMT", "SQLExecute");
    }
}

ResultSet Connection::ExecuteQuery(const std::string& sql) {
    if (!open_) {
        throw EasyODBCException("Connection not opened", -1);
    }
    try {
        RefuseEmbeddedNul(sql);
        ThrowIfCancelled();
        ReplaceStatement();
        queried_ = true;
        // A driver that gives another cursor type in place of a dynamic one
        // answers SQL_SUCCESS_WITH_INFO, which is accepted.
        if (SQLSetStmtAttr(statement_, SQL_ATTR_CURSOR_TYPE,
                           reinterpret_cast<SQLPOINTER>(ListingCursorType(DriverName())),
                           SQL_IS_INTEGER) < 0) {
            RaiseError("STMT", "SQLSetStmtAttr");
        }
        // A listing has no time-out unless one was set. Said explicitly
        // because FreeTDS otherwise takes the data source's Timeout, which
        // bounds the login, as the default time-out of every statement.
        // Drivers that cannot set it are no worse off.
        SQLSetStmtAttr(statement_, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(queryTimeout_.value_or(0)), SQL_IS_UINTEGER);
        if (SQLExecDirect(statement_, StatementChars(sql), StatementLength(sql)) == SQL_ERROR) {
            RaiseError("STMT", "SQLExecDirect");
        }
    } catch (const EasyODBCException&) {
        throw;
    } catch (...) {
        RaiseError("STMT", "SQLExecDirect");
    }
    return ResultSet(&statement_);
}

void Connection::CloseUnreadResult() noexcept {
    // A statement that returns rows (a lower-case select, VALUES, RETURNING)
    // leaves its cursor open, and the next statement on this handle would
    // fail with "The cursor is open" (psqlodbc).
    SQLSMALLINT columns = 0;
    if (SQL_SUCCEEDED(SQLNumResultCols(statement_, &columns)) && columns > 0) {
        executedResultSet_ = true;
        SQLFreeStmt(statement_, SQL_CLOSE);
    }
}

void Connection::ReplaceStatement() {
    SQLFreeStmt(statement_, SQL_CLOSE);
    SQLHSTMT fresh = SQL_NULL_HSTMT;
    if (SQLAllocStmt(connection_, &fresh) < 0) {
        RaiseError("DBC", "SQLAllocStmt");
    }
    // Every ResultSet reads the handle through this field, so the old
    // handle has no other user and can go now rather than at disconnect.
    SQLHSTMT old = statement_;
    SetStatement(fresh);
    SQLFreeStmt(old, SQL_DROP);
}

bool Connection::CanTransact() {
    if (!open_) {
        throw EasyODBCException("Connection not opened", -1);
    }
    SQLUSMALLINT capable = SQL_TC_NONE;
    if (!SQL_SUCCEEDED(
            SQLGetInfo(connection_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr))) {
        RaiseError("DBC", "SQLGetInfo");
    }
    return capable != SQL_TC_NONE;
}

void Connection::BeginManualCommit() {
    if (!open_) {
        throw EasyODBCException("Connection not opened", -1);
    }
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                         SQL_IS_UINTEGER))) {
        RaiseError("DBC", "SQLSetConnectAttr");
    }
    manualCommit_ = true;
}

void Connection::EndTransaction(SQLSMALLINT completion, const char* what) {
    if (!open_) {
        throw EasyODBCException(std::string("Connection not opened: no ") + what, -1);
    }
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, connection_, completion))) {
        RaiseError("DBC", "SQLEndTran");
    }
}

void Connection::Commit() {
    EndTransaction(SQL_COMMIT, "commit");
}

void Connection::Rollback() {
    EndTransaction(SQL_ROLLBACK, "rollback");
}

std::string Connection::DriverName() const {
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!open_ || !SQL_SUCCEEDED(SQLGetInfo(connection_, SQL_DRIVER_NAME, name,
                                            static_cast<SQLSMALLINT>(sizeof name), &length))) {
        return {};
    }
    return reinterpret_cast<const char*>(name);
}

bool Connection::IsLost() const noexcept {
    if (!open_) {
        return true;
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc =
        SQLGetConnectAttr(connection_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

void Connection::Close() noexcept {
    if (!open_) {
        return;
    }
    // The statement handle is released before the disconnect: some drivers
    // (SQLite's) refuse to disconnect while a statement is still allocated,
    // and the connection, its environment and its database file would then
    // stay behind for the life of the process.
    SQLHSTMT statement = statement_;
    SetStatement(SQL_NULL_HSTMT);
    SQLFreeStmt(statement, SQL_CLOSE);
    SQLFreeStmt(statement, SQL_DROP);
    if (manualCommit_) {
        // Nothing a caller did not commit is kept.
        SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
        manualCommit_ = false;
    }
    SQLDisconnect(connection_);
    SQLFreeConnect(connection_);
    SQLFreeEnv(environment_);
    connection_ = SQL_NULL_HDBC;
    environment_ = SQL_NULL_HENV;
    open_ = false;
    queried_ = false;
}

void Connection::RaiseError(const char* handleName, const char* function) {
    const std::string_view name(handleName);
    if (name == "STMT") {
        throw diag_.Read(SQL_HANDLE_STMT, statement_, function);
    }
    if (name == "ENV") {
        throw diag_.Read(SQL_HANDLE_ENV, environment_, function);
    }
    throw diag_.Read(SQL_HANDLE_DBC, connection_, function);
}

} // namespace easyodbc
