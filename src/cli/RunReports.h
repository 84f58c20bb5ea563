// The reports a run of nrvsqldivevi-cli writes beside its log (--json,
// --junit), fed statement by statement from the run and finished however the
// run ends. Problems with a report go to standard error; a report that cannot
// be completed makes the exit status 2, and the log is never changed by them.
#pragma once

#include "cli/JUnitReport.h"
#include "cli/JsonReport.h"
#include "script/RunObserver.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace cli {

class RunReports : public script::RunObserver {
public:
    explicit RunReports(std::FILE* err) : err_(err) {}
    // A run left by an unexpected error still gets its reports, as stopped.
    ~RunReports() override;
    RunReports(const RunReports&) = delete;
    RunReports& operator=(const RunReports&) = delete;

    // True when `a` and `b` name one file (also through a link, or before
    // either exists): two reports cannot share it. A device is no such file.
    static bool SameFile(const std::string& a, const std::string& b);

    // Opens the reports asked for; false, with `error` set, when one cannot
    // be written, before anything runs.
    bool Open(const std::optional<std::string>& jsonPath,
              const std::optional<std::string>& junitPath, const std::string& scriptPath,
              std::string& error);

    void StatementBegun(const script::StatementStart& start) override;
    // A statement run as a non-query that produced a result set gets a note
    // on standard error, SCRIPT:LINE: note: ..., and in the JSON report.
    void StatementEnded(const script::StatementEnd& end) override;

    // `ended` is "finished", "stopped", "stopped_on_error" or "cancelled";
    // `transaction`, when given, what became of the run's one transaction.
    // Gives the exit status the program ends with: `exitStatus`, or 2 when a
    // report could not be completed. Called once, from any thread; later
    // calls give the first call's status, and statements after it do nothing.
    int Finish(const char* ended, int exitStatus, const char* transaction = nullptr);

private:
    // Flushes the JSON report at most every 100 ms while something waits in
    // its buffer, so that a watcher sees each statement soon after it ends.
    void FlushEvery100Ms();
    void StopFlushing();

    std::FILE* err_;
    std::string scriptPath_;
    std::unique_ptr<JsonReport> json_;
    std::unique_ptr<JUnitReport> junit_;
    // An interrupt before the first statement finishes the reports from the
    // thread that watches for it.
    std::mutex mutex_;
    bool finished_ = false;
    int finalStatus_ = 0;
    bool jsonBroken_ = false;
    bool unflushed_ = false;
    std::condition_variable wake_;
    std::thread flusher_;
    double started_ = 0;
    int statementsRun_ = 0;
    int failed_ = 0;
    // The statement under way; its text is the run's, which stays put until
    // the statement has ended.
    script::StatementStart current_;
};

} // namespace cli
