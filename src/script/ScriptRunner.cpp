#include "script/ScriptRunner.h"

#include "core/WipeSecret.h"
#include "easyodbc/ConnectionString.h"
#include "easyodbc/EasyODBCException.h"
#include "easyodbc/ResultSetRows.h"
#include "res/StringTable.h"
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"
#include "script/ScriptVariables.h"
#include "script/SqlServerRewrite.h"

#include <chrono>
#include <cstdio>

namespace script {
namespace {

constexpr const char* kSeparator = "            ";
constexpr std::size_t kStatementCapacity = 200000;
constexpr std::size_t kExceptionTextLimit = 2047;

// Whole seconds of a monotonic clock: setting the calendar clock back during
// a statement cannot give it a negative time.
std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An empty line so far takes the piece as it is; otherwise ", " goes between.
void Join(std::string& line, std::string_view piece) {
    if (!line.empty()) {
        line += ", ";
    }
    line += piece;
}

bool CarriesCredentials(core::DbType kind, core::DbType credentialKind) {
    return kind == core::DbTypeSqlServer && credentialKind == core::DbTypeSqlServer;
}

// On every way out of a run's statements: the one-session connection is
// cleared, and the interrupt closed, so that a signal after them ends the
// program as one before the first statement does: nothing is left to stop.
struct StatementsScope {
    easyodbc::Connection*& session;
    RunInterrupt* interrupt;
    ~StatementsScope() {
        session = nullptr;
        if (interrupt != nullptr) {
            interrupt->Close();
        }
    }
};

} // namespace

std::string DescribeStatement(const RunSummary::Statement& s) {
    const std::string lines = s.firstLine == s.lastLine ? "line " + std::to_string(s.firstLine)
                                                        : "lines " + std::to_string(s.firstLine) +
                                                              "-" + std::to_string(s.lastLine);
    return "statement " + std::to_string(s.number) + " (" + lines + ")";
}

ScriptRunner::ScriptRunner(OutputLog& log, Repaint repaint, DataSourceResolver resolver)
    : log_(log), repaint_(std::move(repaint)), resolver_(std::move(resolver)) {}

void ScriptRunner::AppendError(const std::string& message) {
    statementFailed_ = true;
    std::string line = "Error : " + message;
    log_.AppendLine(line);
    ended_.errorLines.push_back(std::move(line));
}

void ScriptRunner::AppendStop(double since) {
    log_.AppendMessage(res::IDS_UNABLE_TO_CONNECT);
    ended_.errorLines.push_back(res::LoadString(res::IDS_UNABLE_TO_CONNECT));
    ended_.seconds = SteadySeconds() - since;
}

int ScriptRunner::OpenConnection(easyodbc::Connection& connection, const std::string& dsn,
                                 const std::string& user, const std::string& password) {
    try {
        if (byConnectionString_) {
            connection.OpenWithConnectionString(dsn);
        } else {
            connection.Open(dsn, user, password);
        }
        return 1;
    } catch (const easyodbc::EasyODBCException& e) {
        AppendError(e.GetErrorText());
        return 0;
    }
}

SQLLEN ScriptRunner::ListQueryResults(easyodbc::Connection& connection, const std::string& sql) {
    try {
        easyodbc::ResultSet results = connection.ExecuteQuery(sql);
        const easyodbc::ColumnList columns = results.GetColumns();
        AppendHeader(columns);
        easyodbc::ResultSetRows rows(results, columns.Count, connection.DriverName());
        return ListRows(rows, columns.Count);
    } catch (const easyodbc::EasyODBCException& e) {
        AppendError(e.GetErrorText());
        return 0;
    }
}

const std::string& ScriptRunner::WorkingText(const std::string& statement, core::DbType kind,
                                             std::string& rewritten) {
    // The working text is the statement itself unless it is rewritten, so
    // that a large statement is not held twice for nothing.
    if (kind != core::DbTypeSqlServer) {
        return statement;
    }
    rewritten = statement;
    RewriteForSqlServerInPlace(rewritten);
    return rewritten;
}

void ScriptRunner::AppendHeader(const easyodbc::ColumnList& columns) {
    std::string line;
    for (int i = 1; i <= columns.Count; ++i) {
        easyodbc::ColumnInfo info;
        columns.GetColumn(i, info);
        Join(line, info.Name);
    }
    log_.AppendLine(line);
}

SQLLEN ScriptRunner::ListRows(easyodbc::ResultSetRows& rows, int columns) {
    SQLLEN listed = 0;
    std::string line;
    while (rows.Next()) {
        ++listed;
        line.clear();
        for (int i = 1; i <= columns; ++i) {
            Join(line, rows.Value(i));
        }
        log_.AppendLine(line);
    }
    return listed;
}

SQLLEN ScriptRunner::RunNonQuery(easyodbc::Connection& connection, const std::string& sql) {
    // One round trip a statement on a session that runs many (psqlodbc
    // prepares on the wire otherwise); a connection of its own keeps the
    // prepare and execute of a single statement.
    connection.SetDirectExecution(session_ != nullptr);
    try {
        const SQLLEN count = connection.Execute(sql);
        ended_.unlistedResult = connection.ExecutedWithResultSet();
        return count;
    } catch (const easyodbc::EasyODBCException& e) {
        AppendError(e.GetErrorText());
        return 0;
    }
}

bool ScriptRunner::RunAndReport(easyodbc::Connection& connection, const std::string& working) {
    const std::int64_t start = NowSeconds();
    const double steadyStart = SteadySeconds();
    SQLLEN rowCount = 0;
    const char* outcome = "affected";
    if (RunsAsQuery(working)) {
        rowCount = ListQueryResults(connection, working);
        outcome = "returned";
    } else {
        rowCount = RunNonQuery(connection, working);
    }
    // A lost session ends the run as a connection that cannot be opened
    // does: the next statement would find no session either.
    if (session_ != nullptr && statementFailed_ && session_->IsLost()) {
        AppendStop(steadyStart);
        return false;
    }
    ended_.rows = rowCount;
    ended_.returned = outcome[0] == 'r';
    if (rowCount < 0) {
        log_.AppendLine("Complete");
    } else {
        log_.AppendLine("Complete : " + std::to_string(rowCount) + " row(s) " + outcome);
    }
    const std::int64_t end = NowSeconds();
    ended_.seconds = SteadySeconds() - steadyStart;
    log_.AppendLine("Time taken to run: " + FormatElapsed(end - start));
    return true;
}

bool ScriptRunner::ExecuteStatement(const std::string& statement, core::DbType kind,
                                    core::DbType credentialKind, const std::string& dsn,
                                    const std::string& user, const std::string& password) {
    statementFailed_ = false;
    ended_ = {};
    const double begun = SteadySeconds();
    // A rewritten text lives on until the next statement, as the observer
    // may quote it when told the statement ended.
    rewritten_.clear();
    const std::string* working = &statement;
    try {
        working = &WorkingText(statement, kind, rewritten_);
        if (observer_ != nullptr) {
            current_.text = *working;
            observer_->StatementBegun(current_);
        }
        log_.AppendLine(*working);

        easyodbc::Connection own;
        own.SetQueryTimeout(statementTimeout_);
        easyodbc::Connection& connection = session_ != nullptr ? *session_ : own;
        const RunInterrupt::Scope cancellable(interrupt_, connection);
        const bool credentials = everyKindCredentials_ || CarriesCredentials(kind, credentialKind);
        if (session_ == nullptr &&
            OpenConnection(connection, dsn, credentials ? user : std::string(),
                           credentials ? password : std::string()) != 1) {
            AppendStop(begun);
            connection.Close();
            return false;
        }
        if (!RunAndReport(connection, *working)) {
            return false;
        }
        own.Close();
        if (repaint_) {
            repaint_();
        }
        return true;
    } catch (const std::exception& e) {
        // Leaving the try block has closed the statement's connection.
        AppendUnexpected(statement, *working, e);
        ended_.seconds = SteadySeconds() - begun;
        return true;
    }
}

void ScriptRunner::AppendUnexpected(const std::string& statement, const std::string& working,
                                    const std::exception& error) {
    // Failures while dropping are expected in upgrade scripts (the object may
    // not exist yet) and stay out of the log.
    if (statement.compare(0, 4, "DROP") == 0) {
        return;
    }
    statementFailed_ = true;
    std::string line = "An error has occurred <" + GetExceptionText(error) + ">\n<" + working + ">";
    log_.AppendLine(line);
    ended_.errorLines.push_back(std::move(line));
}

bool ScriptRunner::RunScript(const std::string& path, core::DbType kind, const std::string& target,
                             const std::string& database, core::DbType credentialKind,
                             const std::string& user, const std::string& password) {
    core::RunRequest request;
    request.kind = kind;
    request.target = target;
    request.database = database;
    request.credentialKind = credentialKind;
    request.user = user;
    request.password = password;
    request.authType = authType_;
    request.scriptPath = path;
    return RunScript(request);
}

std::string ScriptRunner::ConnectTarget(const core::RunRequest& request) {
    byConnectionString_ = !request.connectionString.empty();
    everyKindCredentials_ = request.credentialsForEveryKind && !byConnectionString_;
    if (byConnectionString_) {
        return easyodbc::WithCredentials(request.connectionString, request.user, request.password);
    }
    if (request.kind == core::DbTypeDsn) {
        return request.target;
    }
    if (resolver_) {
        return resolver_(request.kind, request.target, request.database, request.authType);
    }
    return {};
}

bool ScriptRunner::TakeVariables(std::string& statement,
                                 const std::map<std::string, std::string>& variables,
                                 int firstLine) {
    UndefinedVariable undefined;
    if (ReplaceVariables(statement, variables, firstLine, undefined)) {
        return true;
    }
    // Nothing of a statement whose text is not known in full is sent.
    summary_.stopReason = DescribeUndefined(firstLine, undefined);
    log_.AppendLine("Run stopped: " + summary_.stopReason);
    return false;
}

bool ScriptRunner::RunScript(const core::RunRequest& request) {
    summary_ = {};
    stopOnError_ = request.stopOnError || request.singleTransaction;
    statementTimeout_ = request.statementTimeout;
    // A connection string may hold a password.
    std::string dsn = ConnectTarget(request);
    const core::WipeOnExit wipeDsn(dsn);
    if (dsn.empty()) {
        log_.AppendMessage(res::IDS_UNABLE_TO_CONNECT);
        return false;
    }
    const bool credentials =
        everyKindCredentials_ || CarriesCredentials(request.kind, request.credentialKind);

    // Proves the target can be reached before the script is touched, and
    // stays open for the whole run.
    easyodbc::Connection control;
    control.SetQueryTimeout(statementTimeout_);
    if (OpenConnection(control, dsn, credentials ? request.user : std::string(),
                       credentials ? request.password : std::string()) != 1) {
        log_.AppendMessage(res::IDS_UNABLE_TO_CONNECT);
        return false;
    }
    if (request.singleTransaction && !BeginTransaction(control)) {
        return false;
    }

    ScriptStream input;
    if (!input.Open(request.scriptPath)) {
        summary_.inputError = request.scriptPath + ": " + input.OpenError();
        log_.AppendLine("Unable to open the input file");
        return false;
    }
    const bool finished = RunStatements(input, request, dsn, control);
    return request.singleTransaction ? EndTransaction(control, finished) : finished;
}

bool ScriptRunner::RunStatements(ScriptStream& input, const core::RunRequest& request,
                                 const std::string& dsn, easyodbc::Connection& control) {
    const StatementsScope scope{session_, interrupt_};
    if (request.oneSession || request.singleTransaction) {
        session_ = &control;
    }
    const std::unique_ptr<ScriptReader> reader = MakeScriptReader(request.dialect, statementLimit_);
    std::string statement;
    statement.reserve(kStatementCapacity);
    bool done = false;
    while (!done && !reader->AtEnd(input)) {
        if (StopIfInterrupted(nullptr)) {
            return false;
        }
        switch (ReadStatement(input, *reader, statement)) {
        case Read::Failed:
            return false;
        case Read::End:
            done = true;
            break;
        case Read::Statement:
            if (!request.variables.empty() &&
                !TakeVariables(statement, request.variables, reader->FirstLine())) {
                return false;
            }
            if (!RunReadStatement(statement, *reader, request, dsn)) {
                return false;
            }
            break;
        }
        log_.AppendLine(kSeparator);
    }
    // One taken after the last statement's check still stops the run.
    return !(interrupt_ != nullptr && interrupt_->Close() && StopIfInterrupted(nullptr));
}

ScriptRunner::Read ScriptRunner::ReadStatement(ScriptStream& input, ScriptReader& reader,
                                               std::string& statement) {
    statement.clear();
    const bool read = reader.ReadNextStatement(input, statement);
    input.CheckUnchanged();
    if (read && !statement.empty() && !reader.Terminated()) {
        input.RefuseUnterminated(reader.FirstLine());
    }
    if (input.Failed()) {
        // A statement cut short by a read error, read from a file that
        // changed meanwhile, or over the limit is not run.
        if (!input.FailureText().empty()) {
            log_.AppendLine(input.FailureText());
        }
        log_.AppendLine("Unable to read the input file");
        return Read::Failed;
    }
    if (read && !statement.empty()) {
        return Read::Statement;
    }
    // A lone ";" where a statement begins ends the script as its end would:
    // stored scripts use such a line to fence off what follows.
    if (read) {
        summary_.endedAtLine = reader.FirstLine();
    }
    return Read::End;
}

bool ScriptRunner::RunReadStatement(const std::string& statement, const ScriptReader& reader,
                                    const core::RunRequest& request, const std::string& dsn) {
    const RunSummary::Statement started{++summary_.statementsRun, reader.FirstLine(),
                                        reader.LastLine()};
    current_ = {started.number, started.firstLine, started.lastLine, {}};
    const bool connected = ExecuteStatement(statement, request.kind, request.credentialKind, dsn,
                                            request.user, request.password);
    if (statementFailed_ || !connected) {
        summary_.failed.push_back(started);
    }
    TellEnded(started.number, connected);
    if (!connected || StopIfInterrupted(&started)) {
        return false;
    }
    return !StopIfFailed(started);
}

void ScriptRunner::TellEnded(int number, bool connected) {
    if (observer_ == nullptr) {
        return;
    }
    ended_.number = number;
    ended_.outcome = !connected         ? StatementEnd::Outcome::Stopped
                     : statementFailed_ ? StatementEnd::Outcome::Failed
                                        : StatementEnd::Outcome::Ok;
    observer_->StatementEnded(ended_);
}

bool ScriptRunner::StopIfFailed(const RunSummary::Statement& statement) {
    if (!stopOnError_ || !statementFailed_) {
        return false;
    }
    summary_.stoppedOnError = true;
    summary_.stopReason = DescribeStatement(statement) + " failed";
    // The last line of the log: no separator follows it.
    log_.AppendLine("Run stopped: " + summary_.stopReason);
    return true;
}

bool ScriptRunner::StopIfInterrupted(const RunSummary::Statement* current) {
    if (interrupt_ == nullptr || !interrupt_->Requested()) {
        return false;
    }
    summary_.stopReason = interrupt_->Reason();
    std::string line = "Run stopped: " + summary_.stopReason;
    if (current != nullptr) {
        summary_.stoppedDuring = *current;
        // A cancelled statement reports its cancel as an error; one that
        // reports none finished before the cancel reached the driver.
        summary_.stoppedStatementFate = !interrupt_->Cancelling() ? "ran to its end"
                                        : statementFailed_        ? "was cancelled"
                                                           : "ran to its end before the cancel "
                                                             "reached it";
        line += "; the statement above " + summary_.stoppedStatementFate;
    }
    log_.AppendLine(line);
    return true;
}

std::string ScriptRunner::FormatElapsed(std::int64_t s) {
    const long hours = static_cast<long>(s / 3600 - (s / 86400) * 24);
    const long minutes = static_cast<long>(s / 60 - (s / 3600) * 60);
    const long seconds = static_cast<long>(s - (s / 60) * 60);
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", hours, minutes, seconds);
    return text;
}

std::string ScriptRunner::GetExceptionText(const std::exception& error) {
    std::string message(error.what());
    if (message.size() > kExceptionTextLimit) {
        message.resize(kExceptionTextLimit);
    }
    std::string text;
    text.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '\n') {
            text += message[i];
        } else if (i + 1 < message.size() && message[i + 1] == '\t') {
            // LF TAB becomes CR LF, whose LF then goes with the others.
            text += '\r';
            ++i;
        }
    }
    return text;
}

} // namespace script
