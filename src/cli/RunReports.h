// The reports a run of nrvsqldivevi-cli writes beside its log (--json,
// --junit), fed statement by statement from the run and finished however the
// run ends. Problems with a report go to standard error; the log and the
// run are never changed by them.
#pragma once

#include "cli/JUnitReport.h"
#include "cli/JsonReport.h"
#include "script/RunObserver.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class RunReports : public script::RunObserver {
public:
    explicit RunReports(std::FILE* err) : err_(err) {}
    // A run left by an unexpected error still gets its reports, as stopped.
    ~RunReports() override;
    RunReports(const RunReports&) = delete;
    RunReports& operator=(const RunReports&) = delete;

    // Opens the reports asked for; false, with `error` set, when one cannot
    // be written, before anything runs.
    bool Open(const std::optional<std::string>& jsonPath,
              const std::optional<std::string>& junitPath, const std::string& scriptPath,
              std::string& error);

    void StatementBegun(const script::StatementStart& start) override;
    // A statement run as a non-query that produced a result set gets a note
    // on standard error, SCRIPT:LINE: note: ..., and in the JSON report.
    void StatementEnded(const script::StatementEnd& end) override;

    // `ended` is "finished", "stopped" or "cancelled". Called once, from any
    // thread; later calls, and statements after it, do nothing.
    void Finish(const char* ended, int exitStatus);

private:
    std::FILE* err_;
    std::string scriptPath_;
    std::unique_ptr<JsonReport> json_;
    std::unique_ptr<JUnitReport> junit_;
    // An interrupt before the first statement finishes the reports from the
    // thread that watches for it.
    std::mutex mutex_;
    bool finished_ = false;
    double started_ = 0;
    int statementsRun_ = 0;
    int failed_ = 0;
    // The statement under way: its start, with its own copy of the text.
    script::StatementStart current_;
    std::string currentText_;
};

} // namespace cli
