// The one transaction of a run that asks for it: begun on the run's session
// before the script is read, committed when the script ran to its end
// without a failure, rolled back on every other way out.
#include "easyodbc/EasyODBCException.h"
#include "script/ScriptRunner.h"

namespace script {
namespace {

constexpr const char* kCannot =
    "the driver of this data source cannot do transactions (SQL_TXN_CAPABLE is SQL_TC_NONE)";
constexpr const char* kCannotSay = "the driver of this data source does not say whether it can do "
                                   "transactions (SQLGetInfo of SQL_TXN_CAPABLE failed)";
constexpr const char* kNoManualCommit =
    "the driver of this data source refused to turn auto-commit off";
constexpr const char* kRefused = ", so the script cannot run as one transaction; no statement "
                                 "was run";
constexpr const char* kCommitted = "Committed";
constexpr const char* kRolledBack = "Rolled back: nothing of this run was committed";
constexpr const char* kLost = "Not committed: the connection to the database was lost, and the "
                              "database discards a transaction whose connection has gone";
constexpr const char* kLostInCommit = "The connection was lost during the commit: whether the run "
                                      "was committed is for the database to say";
constexpr const char* kNotRolledBack =
    "Not rolled back: the database refused (the error above), as it does when it has already "
    "rolled the transaction back itself (SQLite does after an interrupted change) or when the "
    "script ended the transaction with a COMMIT or ROLLBACK of its own";

} // namespace

bool ScriptRunner::BeginTransaction(easyodbc::Connection& control) {
    const char* refusal = kCannotSay;
    try {
        if (control.CanTransact()) {
            refusal = kNoManualCommit;
            control.BeginManualCommit();
            return true;
        }
        refusal = kCannot;
    } catch (const easyodbc::EasyODBCException& e) {
        log_.AppendLine("Error : " + e.GetErrorText());
    }
    summary_.stopReason = std::string(refusal) + kRefused;
    log_.AppendLine("Run stopped: " + summary_.stopReason);
    return false;
}

bool ScriptRunner::EndTransaction(easyodbc::Connection& control, bool finished) {
    if (control.IsLost()) {
        summary_.transaction = RunSummary::Transaction::NotCommitted;
        log_.AppendLine(kLost);
        return false;
    }
    if (!finished) {
        RollBack(control);
        return false;
    }
    try {
        control.Commit();
    } catch (const easyodbc::EasyODBCException& e) {
        summary_.commitError = e.GetErrorText();
        log_.AppendLine("Error : " + summary_.commitError);
        if (control.IsLost()) {
            summary_.transaction = RunSummary::Transaction::Unknown;
            log_.AppendLine(kLostInCommit);
        } else {
            // What the failed commit left of the transaction goes too.
            RollBack(control);
        }
        return false;
    }
    summary_.transaction = RunSummary::Transaction::Committed;
    log_.AppendLine(kCommitted);
    return true;
}

void ScriptRunner::RollBack(easyodbc::Connection& control) {
    try {
        control.Rollback();
        summary_.transaction = RunSummary::Transaction::RolledBack;
        log_.AppendLine(kRolledBack);
    } catch (const easyodbc::EasyODBCException& e) {
        // Whether the database or a COMMIT of the script ended the
        // transaction, the program cannot tell: some of the run may be kept.
        log_.AppendLine("Error : " + e.GetErrorText());
        summary_.transaction = RunSummary::Transaction::Unknown;
        log_.AppendLine(kNotRolledBack);
    }
}

} // namespace script
