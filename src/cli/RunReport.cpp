/*
 * Puts the outcome of a run into words, for people and for the JSON report. SummaryText goes from
 * cause to result: an unopened input file, the reason for a stop, the counts with the first failed
 * statements, then the transaction's end from TransactionText. TransactionWord gives the same
 * outcome as one fixed word, and DescribeTarget names the database a request points at. The
 * functions keep no state and only read the values passed in.
 */
#include "cli/RunReport.h"

#include <algorithm>

namespace cli {
namespace {

constexpr const char* kProgram = "nrvsqldivevi-cli: ";

// The transaction's end, a line of its own after the counts.
std::string TransactionText(const script::RunSummary& summary) {
    std::string text;
    if (!summary.commitError.empty()) {
        // The parentheses join the text to the std::string first; kProgram and a literal are both
        // plain pointers and cannot be added to each other. The error gets its own line, whatever
        // outcome the switch then reports.
        text += kProgram + ("the commit failed: " + summary.commitError) + "\n";
    }
    switch (summary.transaction) {
    case script::RunSummary::Transaction::None:
        // A run without a transaction of its own adds no line.
        break;
    case script::RunSummary::Transaction::Committed:
        text += kProgram + std::string("committed\n");
        break;
    case script::RunSummary::Transaction::RolledBack:
        text += kProgram + std::string("rolled back: nothing of this run was committed\n");
        break;
    case script::RunSummary::Transaction::NotCommitted:
        text += kProgram + std::string("not committed: the connection to the database was lost\n");
        break;
    case script::RunSummary::Transaction::Unknown:
        text += kProgram + std::string("what of this run was committed is not known: the "
                                       "connection was lost during the commit, or the database "
                                       "refused the rollback\n");
        break;
    }
    return text;
}

} // namespace

std::string SummaryText(const script::RunSummary& summary) {
    std::string text;
    if (!summary.inputError.empty()) {
        text += kProgram + ("unable to open the input file " + summary.inputError) + "\n";
    }
    if (!summary.stopReason.empty()) {
        text += kProgram + ("run stopped: " + summary.stopReason);
        // The statement is named only when the stop came while one was under way; its fate then
        // completes the same sentence.
        if (summary.stoppedDuring) {
            text += ", during " + script::DescribeStatement(*summary.stoppedDuring) + ", which " +
                    summary.stoppedStatementFate;
        }
        text += "\n";
    }
    text += kProgram + std::to_string(summary.statementsRun) + " statement(s) run, " +
            std::to_string(summary.failed.size()) + " failed";
    // With 12 failures, ten are named and " and 2 more" follows; with exactly ten, nothing is
    // added; with none, the line ends at "0 failed".
    const std::size_t named = std::min(summary.failed.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i) {
        text += (i == 0 ? ": " : ", ") + script::DescribeStatement(summary.failed[i]);
    }
    if (summary.failed.size() > named) {
        text += " and " + std::to_string(summary.failed.size() - named) + " more";
    }
    // Line numbers start at 1 here, so 0 means that no such line ended the run.
    if (summary.endedAtLine > 0) {
        text += "; the run ended at line " + std::to_string(summary.endedAtLine) +
                ", which holds only \";\": such a line ends the script, and what follows it "
                "was not read";
    }
    // The line feed closes the line of counts, so the transaction's text, which may be empty,
    // starts on a line of its own.
    return text + "\n" + TransactionText(summary);
}

const char* TransactionWord(script::RunSummary::Transaction transaction) {
    switch (transaction) {
    case script::RunSummary::Transaction::None:
        return "none";
    case script::RunSummary::Transaction::Committed:
        return "committed";
    case script::RunSummary::Transaction::RolledBack:
        return "rolled_back";
    case script::RunSummary::Transaction::NotCommitted:
        return "not_committed";
    case script::RunSummary::Transaction::Unknown:
        return "unknown";
    }
    // Reached only by a value that none of the cases names.
    return "unknown";
}

std::string DescribeTarget(const core::RunRequest& run) {
    switch (run.kind) {
    case core::DbType::Access:
        return "Access database " + run.target;
    // Only target is printed. For a run made with a connection string, that string, which may
    // carry a password, stays out of the text.
    case core::DbType::Dsn:
        return "ODBC data source " + run.target;
    case core::DbType::SqlServer:
        // The data source asks for NT authentication whenever AuthType is
        // set; the user name then plays no part in the login.
        return "SQL Server " + run.target + " / " + run.database +
               (run.authType != 0 ? " with NT authentication" : " as " + run.user);
    case core::DbType::None:
        // Leaves the switch for the text below. The switch has no default, so that the compiler
        // can point here when a kind is added.
        break;
    }
    return "of no kind (the saved DbType names none of the three)";
}

} // namespace cli
