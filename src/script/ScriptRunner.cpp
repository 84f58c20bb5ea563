#include "script/ScriptRunner.h"

#include "easyodbc/EasyODBCException.h"
#include "res/StringTable.h"
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"
#include "script/SqlServerRewrite.h"

#include <chrono>
#include <cstdio>

namespace script {
namespace {

constexpr const char* kSeparator = "            ";
constexpr std::size_t kStatementCapacity = 200000;
constexpr SQLLEN kValueBufferSize = 1000;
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
void Join(std::string& line, const char* piece) {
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
        connection.Open(dsn, user, password);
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
        std::string line;
        for (int i = 1; i <= columns.Count; ++i) {
            easyodbc::ColumnInfo info;
            columns.GetColumn(i, info);
            Join(line, info.Name);
        }
        log_.AppendLine(line);

        SQLLEN listed = 0;
        char value[kValueBufferSize] = {};
        while (results.Fetch()) {
            ++listed;
            line.clear();
            for (int i = 1; i <= columns.Count; ++i) {
                results.GetData(static_cast<SQLUSMALLINT>(i), value, kValueBufferSize);
                Join(line, value);
            }
            log_.AppendLine(line);
        }
        return listed;
    } catch (const easyodbc::EasyODBCException& e) {
        AppendError(e.GetErrorText());
        return 0;
    }
}

bool ScriptRunner::ExecuteStatement(const std::string& statement, core::DbType kind,
                                    core::DbType credentialKind, const std::string& dsn,
                                    const std::string& user, const std::string& password) {
    statementFailed_ = false;
    ended_ = {};
    const double begun = SteadySeconds();
    // The working text is the statement itself unless it is rewritten, so
    // that a large statement is not held twice for nothing.
    std::string rewritten;
    const std::string* working = &statement;
    try {
        if (kind == core::DbTypeSqlServer) {
            rewritten = statement;
            RewriteForSqlServerInPlace(rewritten);
            working = &rewritten;
        }
        if (observer_ != nullptr) {
            current_.text = *working;
            observer_->StatementBegun(current_);
        }
        log_.AppendLine(*working);

        easyodbc::Connection own;
        easyodbc::Connection& connection = session_ != nullptr ? *session_ : own;
        const RunInterrupt::Scope cancellable(interrupt_, connection);
        const bool credentials = CarriesCredentials(kind, credentialKind);
        if (session_ == nullptr &&
            OpenConnection(connection, dsn, credentials ? user : std::string(),
                           credentials ? password : std::string()) != 1) {
            AppendStop(begun);
            connection.Close();
            return false;
        }

        const std::int64_t start = NowSeconds();
        const double steadyStart = SteadySeconds();
        SQLLEN rowCount = 0;
        const char* outcome = "affected";
        if (working->find("SELECT ") != std::string::npos) {
            rowCount = ListQueryResults(connection, *working);
            outcome = "returned";
        } else {
            try {
                rowCount = connection.Execute(*working);
            } catch (const easyodbc::EasyODBCException& e) {
                AppendError(e.GetErrorText());
            }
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
        own.Close();
        if (repaint_) {
            repaint_();
        }
        return true;
    } catch (const std::exception& e) {
        // Leaving the try block has closed the statement's connection.
        // Failures while dropping are expected in upgrade scripts (the object
        // may not exist yet) and stay out of the log.
        if (statement.compare(0, 4, "DROP") != 0) {
            statementFailed_ = true;
            std::string line =
                "An error has occurred <" + GetExceptionText(e) + ">\n<" + *working + ">";
            log_.AppendLine(line);
            ended_.errorLines.push_back(std::move(line));
        }
        ended_.seconds = SteadySeconds() - begun;
        return true;
    }
}

bool ScriptRunner::RunScript(const std::string& path, core::DbType kind, const std::string& target,
                             const std::string& database, core::DbType credentialKind,
                             const std::string& user, const std::string& password) {
    return RunScript(
        core::RunRequest{kind, target, database, credentialKind, user, password, authType_, path});
}

bool ScriptRunner::RunScript(const core::RunRequest& request) {
    const core::DbType kind = request.kind;
    const core::DbType credentialKind = request.credentialKind;
    const std::string& user = request.user;
    const std::string& password = request.password;
    summary_ = {};
    std::string dsn;
    if (kind == core::DbTypeDsn) {
        dsn = request.target;
    } else if (resolver_) {
        dsn = resolver_(kind, request.target, request.database, request.authType);
    }
    if (dsn.empty()) {
        log_.AppendMessage(res::IDS_UNABLE_TO_CONNECT);
        return false;
    }

    const bool credentials = CarriesCredentials(kind, credentialKind);
    const std::string& runUser = credentials ? user : std::string();
    const std::string& runPassword = credentials ? password : std::string();

    // Proves the target can be reached before the script is touched, and
    // stays open for the whole run.
    easyodbc::Connection control;
    if (OpenConnection(control, dsn, runUser, runPassword) != 1) {
        log_.AppendMessage(res::IDS_UNABLE_TO_CONNECT);
        return false;
    }

    ScriptStream input;
    if (!input.Open(request.scriptPath)) {
        summary_.inputError = request.scriptPath + ": " + input.OpenError();
        log_.AppendLine("Unable to open the input file");
        return false;
    }

    const StatementsScope scope{session_, interrupt_};
    if (request.oneSession) {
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
        statement.clear();
        const bool read = reader->ReadNextStatement(input, statement);
        input.CheckUnchanged();
        if (input.Failed()) {
            // A statement cut short by a read error, read from a file that
            // changed meanwhile, or over the limit is not run.
            if (!input.FailureText().empty()) {
                log_.AppendLine(input.FailureText());
            }
            log_.AppendLine("Unable to read the input file");
            return false;
        }
        if (!read || statement.empty()) {
            // A lone ";" where a statement begins ends the script as its end
            // would: stored scripts use such a line to fence off what follows.
            if (read) {
                summary_.endedAtLine = reader->FirstLine();
            }
            done = true;
        } else {
            const RunSummary::Statement started{++summary_.statementsRun, reader->FirstLine(),
                                                reader->LastLine()};
            const int number = started.number;
            current_ = {number, reader->FirstLine(), reader->LastLine(), {}};
            const bool connected =
                ExecuteStatement(statement, kind, credentialKind, dsn, user, password);
            if (statementFailed_ || !connected) {
                summary_.failed.push_back(started);
            }
            if (observer_ != nullptr) {
                ended_.number = number;
                ended_.outcome = !connected         ? StatementEnd::Outcome::Stopped
                                 : statementFailed_ ? StatementEnd::Outcome::Failed
                                                    : StatementEnd::Outcome::Ok;
                observer_->StatementEnded(ended_);
            }
            if (!connected || StopIfInterrupted(&started)) {
                return false;
            }
        }
        log_.AppendLine(kSeparator);
    }
    // One taken after the last statement's check still stops the run.
    if (interrupt_ != nullptr && interrupt_->Close() && StopIfInterrupted(nullptr)) {
        return false;
    }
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
