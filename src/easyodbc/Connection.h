// One ODBC connection by data source name: it owns an environment, a
// connection and the current statement handle, and releases them on Close and
// on destruction.
#pragma once

#include "easyodbc/DiagnosticArea.h"
#include "easyodbc/ResultSet.h"
#include "odbcenv/Odbc.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace easyodbc {

class Connection {
public:
    Connection() = default;
    ~Connection() { Close(); }
    // A ResultSet keeps the address of this connection's statement handle.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to `dsn`; an empty user name and password make the driver use
    // the data source's own. A failed Open releases everything it allocated
    // and leaves the connection closed.
    void Open(std::string_view dsn, std::string_view user, std::string_view password);
    // Connects with an ODBC connection string through SQLDriverConnect,
    // never prompting; the string names the driver or data source and all
    // else the driver needs. Fails as Open does.
    void OpenWithConnectionString(std::string_view connectionString);
    // Runs a statement without reading rows: the affected-row count, or -1
    // when the driver reports none. The text goes to the driver as it is,
    // with no copy of its own, however large it is.
    SQLLEN Execute(const std::string& sql);
    // Execute sends each statement in one SQLExecDirect instead of SQLPrepare
    // and SQLExecute: one round trip to a server that prepares on the wire
    // (psqlodbc) instead of four. The driver may then report some outcomes
    // differently (which of its calls failed, a row count for DDL).
    void SetDirectExecution(bool direct) { direct_ = direct; }
    // Whether the statement of the last Execute produced a result set, whose
    // rows Execute does not read; its cursor is already closed.
    bool ExecutedWithResultSet() const { return executedResultSet_; }
    // Runs a statement and gives a walker over its rows.
    ResultSet ExecuteQuery(const std::string& sql);
    // Ends the connection. Does nothing on one that is not open.
    void Close() noexcept;

    // Asks the driver to stop the statement this connection is running; the
    // one call that may come from another thread while Open, Execute or
    // ExecuteQuery runs. A statement that has not been sent yet is never
    // sent: Execute and ExecuteQuery then raise instead. A driver may finish
    // the statement anyway; it then reports as it would have.
    void Cancel() noexcept;
    bool Cancelled() const;

    // The query time-out, in seconds, of every statement from now on (0: none),
    // kept across Open. Without one, a statement that reads no rows may run
    // for 180 seconds and a listing for as long as it takes.
    void SetQueryTimeout(std::optional<SQLULEN> seconds) { queryTimeout_ = seconds; }

    // What one transaction over several statements needs of the driver:
    // false when it says it cannot do transactions (SQL_TC_NONE); raises
    // when it cannot say.
    bool CanTransact();
    // Auto-commit off: from the next statement on, what the statements do
    // stays in one transaction until Commit or Rollback ends it. Raises when
    // the driver refuses.
    void BeginManualCommit();
    // End the transaction (SQLEndTran); both raise with the driver's text.
    void Commit();
    void Rollback();

    bool IsOpen() const { return open_; }
    // The file name of the driver behind the open connection ("" when it
    // does not say): which of the drivers' known ways a listing relies on.
    std::string DriverName() const;
    // True when the driver says the connection to the server is gone; a
    // connection that is not open counts as lost.
    bool IsLost() const noexcept;

    // Raises from the first diagnostic record of the handle named "ENV",
    // "DBC" or "STMT"; `function` names the ODBC call that failed.
    [[noreturn]] void RaiseError(const char* handleName, const char* function);

private:
    // Allocates the handles around `connect`, which logs on through
    // `connectFunction`, and takes them when all went well.
    void OpenWith(const char* connectFunction, const std::function<SQLRETURN(SQLHDBC)>& connect);
    // Closes the cursor of a result set that Execute's statement produced.
    void CloseUnreadResult() noexcept;
    // Makes a new current statement handle in place of the held one.
    void ReplaceStatement();
    // Sets the statement handle under the lock that Cancel reads it under.
    void SetStatement(SQLHSTMT statement) noexcept;
    void ThrowIfCancelled() const;
    void EndTransaction(SQLSMALLINT completion, const char* what);

    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    bool open_ = false;
    // Set once a query has run on the current statement handle: the handle
    // then carries the addresses of a ResultSet's counters, which may be gone.
    bool queried_ = false;
    // Set while auto-commit is off: Close then rolls back first, since a
    // driver may refuse to disconnect inside a transaction.
    bool manualCommit_ = false;
    std::optional<SQLULEN> queryTimeout_;
    bool direct_ = false;
    bool executedResultSet_ = false;
    DiagnosticArea diag_;
    mutable std::mutex cancelMutex_;
    bool cancelled_ = false;
};

} // namespace easyodbc
