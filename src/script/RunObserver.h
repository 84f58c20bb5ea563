// What a run tells its owner about each statement, beside the log: for
// reports that list statements rather than log lines. Calls come on the
// thread of the run, in script order; none changes what the log receives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace script {

struct StatementStart {
    int number = 0; // 1-based, in script order
    int firstLine = 0;
    int lastLine = 0;
    // The statement as echoed and run (rewritten for SQL Server targets).
    // It stays as it is until StatementEnded for it has returned, so an
    // observer quotes it without a copy of its own.
    std::string_view text;
};

struct StatementEnd {
    enum class Outcome {
        Ok,      // logged no error
        Failed,  // logged an error, and the run went on
        Stopped, // its connection could not be opened or was lost: the run ends
    };
    int number = 0;
    Outcome outcome = Outcome::Ok;
    // The row count of the outcome line; negative when the driver gave none
    // (the line reads "Complete").
    long long rows = 0;
    // "returned" for a listing, "affected" otherwise.
    bool returned = false;
    // Run as a non-query, it produced a result set all the same: rows that
    // were not listed.
    bool unlistedResult = false;
    // Steady-clock time of the span the log's time line covers (running the
    // statement and listing its rows); for a stopped statement, the attempt.
    double seconds = 0;
    // The statement's "Error : ..." and "An error has occurred ..." lines,
    // and the line of entry 109 for a stopped one, as the log holds them.
    std::vector<std::string> errorLines;
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void StatementBegun(const StatementStart& start) = 0;
    virtual void StatementEnded(const StatementEnd& end) = 0;
};

} // namespace script
