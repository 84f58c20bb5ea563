// What nrvsqldivevi-cli says on standard error about a run, beside its log.
#pragma once

#include "core/RunRequest.h"
#include "script/ScriptRunner.h"

#include <cstddef>
#include <string>

namespace cli {

// The summary names at most this many failed statements and counts the rest.
inline constexpr std::size_t kNamedFailures = 10;

// The summary, one or more lines each ending in a line feed: why the run
// stopped, when it was stopped from outside or its script could not be
// opened; then the statements run and failed.
std::string SummaryText(const script::RunSummary& summary);

// What became of a run's one transaction, as the JSON report says it:
// "committed", "rolled_back", "not_committed", "unknown" or "none".
const char* TransactionWord(script::RunSummary::Transaction transaction);

// A target as a person names it: "SQL Server db.example / shop as sa",
// "Access database /data/shop.mdb", "ODBC data source Norvanta9".
// Never the password.
std::string DescribeTarget(const core::RunRequest& run);

} // namespace cli
