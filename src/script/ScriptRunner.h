// The engine of a run: executes one statement with all its logging, and drives
// a whole script against a target. It writes only into the OutputLog it was
// given and asks its owner for a repaint after each statement, so the dialog,
// the command line and the tests share it unchanged.
#pragma once

#include "core/DbType.h"
#include "core/RunRequest.h"
#include "easyodbc/Connection.h"
#include "easyodbc/ResultSetRows.h"
#include "odbcenv/Odbc.h"
#include "script/OutputLog.h"
#include "script/RunInterrupt.h"
#include "script/RunObserver.h"
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"
#include "script/StatementLimit.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace script {

// What a finished or stopped run did, for summaries outside the log.
struct RunSummary {
    struct Statement {
        int number = 0; // 1-based, in script order
        int firstLine = 0;
        int lastLine = 0;
    };
    int statementsRun = 0;
    std::vector<Statement> failed;
    // The script line holding only ";" that ended the run, 0 when none did.
    int endedAtLine = 0;
    // Set when a RunInterrupt stopped the run: why, and the statement that
    // was under way, if one was, with what became of it ("was cancelled").
    std::string stopReason;
    std::optional<Statement> stoppedDuring;
    std::string stoppedStatementFate;
    // Set when the script file could not be opened: its path and the
    // system's reason.
    std::string inputError;
    // Set when the run stopped after a statement that failed because it was
    // asked to (RunRequest's stopOnError); stopReason then names it.
    bool stoppedOnError = false;
    // What became of the run's one transaction (RunRequest's
    // singleTransaction): None while none was begun.
    enum class Transaction { None, Committed, RolledBack, NotCommitted, Unknown };
    Transaction transaction = Transaction::None;
    // The driver's text when the commit failed.
    std::string commitError;
};

// "statement 4 (line 7)", "statement 5 (lines 8-9)": a statement as the log
// and the summaries name it.
std::string DescribeStatement(const RunSummary::Statement& statement);

class ScriptRunner {
public:
    using Repaint = std::function<void()>;
    // Gives the data source name for an Access or SQL Server target (kind,
    // target text, database name, NT authentication), or "" when none could
    // be made ready.
    using DataSourceResolver = std::function<std::string(core::DbType, const std::string&,
                                                         const std::string&, std::int32_t)>;

    explicit ScriptRunner(OutputLog& log, Repaint repaint = {}, DataSourceResolver resolver = {});

    // The NT-authentication setting that the seven-argument RunScript hands
    // the data-source resolution.
    void SetAuthType(std::int32_t authType) { authType_ = authType; }
    // The longest statement a run accepts (tests use a small one).
    void SetStatementLimit(std::size_t bytes) { statementLimit_ = bytes; }
    // Lets `interrupt` stop the run of this runner (null: nothing can),
    // which closes it when it ends. It must outlive the run.
    void SetInterrupt(RunInterrupt* interrupt) { interrupt_ = interrupt; }

    // Runs the request's script against its target. True when the statement
    // loop ran to the end of the script, whatever single statements logged;
    // false when the run stopped early. The user name and password go to the
    // connections only when both the kind and the credential kind are SQL
    // Server.
    bool RunScript(const core::RunRequest& request);

    // The same run with the NT-authentication setting given by SetAuthType.
    bool RunScript(const std::string& path, core::DbType kind, const std::string& target,
                   const std::string& database, core::DbType credentialKind,
                   const std::string& user, const std::string& password);

    // Runs one statement on a connection of its own, or on the run's session
    // in one-session mode. False only when that connection could not be
    // opened, or the session was lost.
    bool ExecuteStatement(const std::string& statement, core::DbType kind,
                          core::DbType credentialKind, const std::string& dsn,
                          const std::string& user, const std::string& password);

    // 1 when `connection` is open, otherwise 0 after logging the error.
    int OpenConnection(easyodbc::Connection& connection, const std::string& dsn,
                       const std::string& user, const std::string& password);

    // Runs a row-returning statement and lists its header and rows; the number
    // of rows listed, or 0 after an error.
    SQLLEN ListQueryResults(easyodbc::Connection& connection, const std::string& sql);

    // Hours within the day, minutes and seconds, two digits each: "01:02:05".
    static std::string FormatElapsed(std::int64_t seconds);
    // An exception's message for one log line: at most 2,047 characters, each
    // LF TAB made a CR and every other LF removed.
    static std::string GetExceptionText(const std::exception& error);

    const RunSummary& Summary() const { return summary_; }

    // Told about each statement as it begins and ends; null for none. It
    // must outlive the runs it watches.
    void SetObserver(RunObserver* observer) { observer_ = observer; }

private:
    // What a pass of the statement loop read.
    enum class Read { Statement, End, Failed };

    // The statement loop, with the separator after each pass. False when the
    // run stopped before the end of the script.
    bool RunStatements(ScriptStream& input, const core::RunRequest& request, const std::string& dsn,
                       easyodbc::Connection& control);
    Read ReadStatement(ScriptStream& input, ScriptReader& reader, std::string& statement);
    // Runs a statement just read and tells the observer; false when the run
    // ends after it.
    bool RunReadStatement(const std::string& statement, const ScriptReader& reader,
                          const core::RunRequest& request, const std::string& dsn);
    void TellEnded(int number, bool connected);
    // The statement's working text: `statement` itself, or its SQL Server
    // rewrite made in `rewritten`.
    static const std::string& WorkingText(const std::string& statement, core::DbType kind,
                                          std::string& rewritten);
    // Runs the working text on an open connection and writes its outcome and
    // time lines; false when that lost the run's session.
    bool RunAndReport(easyodbc::Connection& connection, const std::string& working);
    SQLLEN RunNonQuery(easyodbc::Connection& connection, const std::string& sql);
    void AppendHeader(const easyodbc::ColumnList& columns);
    SQLLEN ListRows(easyodbc::ResultSetRows& rows, int columns);
    void AppendUnexpected(const std::string& statement, const std::string& working,
                          const std::exception& error);
    // Logs the stop after a failed statement when the run asks for one.
    bool StopIfFailed(const RunSummary::Statement& statement);

    // The one transaction of a run: refused before the script is read when
    // the driver cannot do transactions; ended by a commit when the script
    // ran to its end (`finished`), by a rollback otherwise. False when the
    // run is not to be counted as finished.
    bool BeginTransaction(easyodbc::Connection& control);
    bool EndTransaction(easyodbc::Connection& control, bool finished);
    void RollBack(easyodbc::Connection& control);

    void AppendError(const std::string& message);
    // Entry 109 for a statement whose connection failed or was lost; the
    // statement's time runs from `since` (steady-clock seconds).
    void AppendStop(double since);
    // When a stop was asked for, logs it with the fate of `current` (the
    // statement just run, or null between statements) and gives true.
    bool StopIfInterrupted(const RunSummary::Statement* current);
    // The data source name of the request, or its connection string with the
    // user name and password in it; sets how the run's connections are made.
    std::string ConnectTarget(const core::RunRequest& request);
    // Replaces the variables in `statement`; when one is not defined, stops
    // the run, saying which and where, and gives false.
    bool TakeVariables(std::string& statement, const std::map<std::string, std::string>& variables,
                       int firstLine);

    OutputLog& log_;
    Repaint repaint_;
    DataSourceResolver resolver_;
    std::int32_t authType_ = 1;
    // How this run's connections are made: by connection string (the data
    // source name then being one), and with the user name and password
    // whatever the kind.
    bool byConnectionString_ = false;
    bool everyKindCredentials_ = false;
    std::size_t statementLimit_ = kMaxStatementBytes;
    // The run's own settings, from its RunRequest.
    bool stopOnError_ = false;
    std::optional<std::uint32_t> statementTimeout_;
    // The open control connection while a one-session run (RunRequest's
    // oneSession) works through its statements; null otherwise.
    easyodbc::Connection* session_ = nullptr;
    RunSummary summary_;
    RunInterrupt* interrupt_ = nullptr;
    // Set when the current statement logged an error line.
    bool statementFailed_ = false;
    RunObserver* observer_ = nullptr;
    // The current statement as the observer is told of it, and its text as
    // rewritten for a SQL Server target.
    StatementStart current_;
    std::string rewritten_;
    StatementEnd ended_;
};

} // namespace script
