/*
 * Feeds the events of a run to the optional JSON and JUnit reports and settles the exit status.
 * Open comes first; then StatementBegun keeps the statement that StatementEnded counts and passes
 * on, and Finish closes both reports. A background thread flushes the JSON report between
 * statements. The statement events, Finish and that thread share the state under mutex_, and
 * finished_, once set, turns later events away and ends the thread.
 */
#include "cli/RunReports.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace cli {
namespace {

// Only a statement that holds "SELECT " is listed; any other runs without
// its rows being read, whatever it returns.
constexpr const char* kUnlistedNote =
    "the statement produced a result set, whose rows were not listed (only a "
    "statement holding \"SELECT \" in capitals is listed)";

// Counted from an arbitrary start, so only the difference of two readings means anything; changes
// to the system clock do not affect it.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

RunReports::~RunReports() {
    // Has to come before StopFlushing, which also sets finished_: in the other order Finish would
    // return early and write nothing. After an earlier Finish this call has no effect.
    Finish("stopped", 2);
    // Finish wakes the thread but does not wait for it. It must be joined here, because destroying
    // a std::thread that is still joinable terminates the program.
    StopFlushing();
}

bool RunReports::SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A device takes any number of writers: /dev/null for both is fine.
    if (fs::is_character_file(a, ec)) {
        return false;
    }
    if (fs::equivalent(a, b, ec)) {
        return true;
    }
    // Reached also when a file does not exist yet, which makes equivalent fail. The paths are then
    // compared in resolved form, so "out/./r.xml" and "out/r.xml" still match.
    const fs::path left = fs::weakly_canonical(a, ec);
    // Skipped after a failure, so that the second call cannot clear the first one's error.
    const fs::path right = ec ? fs::path() : fs::weakly_canonical(b, ec);
    return !ec && left == right;
}

bool RunReports::Open(const std::optional<std::string>& jsonPath,
                      const std::optional<std::string>& junitPath, const std::string& scriptPath,
                      std::string& error) {
    started_ = SteadySeconds();
    scriptPath_ = scriptPath;
    if (jsonPath) {
        json_ = std::make_unique<JsonReport>();
        if (!json_->Open(*jsonPath, error)) {
            // Dropped, so that the destructor's Finish does not write to a report that never
            // opened.
            json_.reset();
            return false;
        }
    }
    if (junitPath) {
        junit_ = std::make_unique<JUnitReport>();
        // The suite is named after the script, as a test suite after its file.
        const std::string suite = std::filesystem::path(scriptPath).filename().string();
        if (!junit_->Open(*junitPath, suite.empty() ? "script" : suite, error)) {
            junit_.reset();
            return false;
        }
    }
    if (json_) {
        // Started last, when no open can fail any more, and only with a JSON report, since the
        // thread uses json_ without a test.
        flusher_ = std::thread([this] { FlushEvery100Ms(); });
    }
    return true;
}

void RunReports::FlushEvery100Ms() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
        // The wait gives up the mutex, so statements can be recorded meanwhile. Waking early does
        // no harm, as both flags are tested again.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (unflushed_ && !finished_) {
            json_->Flush();
            unflushed_ = false;
        }
    }
}

void RunReports::StopFlushing() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, so the thread cannot miss the wake-up between testing the flag and
        // starting to wait.
        finished_ = true;
    }
    wake_.notify_all();
    if (flusher_.joinable() && flusher_.get_id() != std::this_thread::get_id()) {
        flusher_.join();
    }
}

void RunReports::StatementBegun(const script::StatementStart& start) {
    const std::lock_guard lock(mutex_);
    current_ = start;
}

void RunReports::StatementEnded(const script::StatementEnd& end) {
    const std::lock_guard lock(mutex_);
    // An interrupt may have finished the reports while this statement was still running.
    if (finished_) {
        return;
    }
    ++statementsRun_;
    failed_ += end.outcome != script::StatementEnd::Outcome::Ok;
    std::vector<std::string> notes;
    if (end.unlistedResult) {
        notes.emplace_back(kUnlistedNote);
        std::fprintf(err_, "%s:%d: note: %s\n", scriptPath_.c_str(), current_.firstLine,
                     kUnlistedNote);
    }
    if (json_) {
        json_->Statement(current_, end, notes);
        unflushed_ = true;
        if (!json_->Healthy() && !jsonBroken_) {
            jsonBroken_ = true;
            std::fprintf(err_, "nrvsqldivevi-cli: the JSON report can no longer be written; "
                               "the run goes on, and ends with status 2\n");
        }
    }
    if (junit_) {
        junit_->Statement(current_, end);
    }
    // The text belongs to the run and need not outlive the statement, so no reference to it is
    // kept.
    current_.text = {};
}

int RunReports::Finish(const char* ended, int exitStatus, const char* transaction) {
    const std::lock_guard lock(mutex_);
    if (finished_) {
        return finalStatus_;
    }
    finished_ = true;
    wake_.notify_all();
    // The JUnit report first, so the JSON summary can give the status the
    // program ends with.
    std::string error;
    if (junit_ && !junit_->Write(SteadySeconds() - started_, error)) {
        std::fprintf(err_, "nrvsqldivevi-cli: %s\n", error.c_str());
        exitStatus = 2;
    }
    if (json_) {
        // A failed JUnit report has already raised exitStatus from 0 to 2, and a JSON report that
        // broke earlier forces 2 here, so the summary agrees with the value returned.
        json_->Summary(statementsRun_, failed_, ended, jsonBroken_ ? 2 : exitStatus, transaction);
        if (!json_->Healthy()) {
            // A break noticed during the run was already reported by StatementEnded.
            if (!jsonBroken_) {
                std::fprintf(err_, "nrvsqldivevi-cli: the JSON report could not be completed\n");
            }
            exitStatus = 2;
        }
    }
    finalStatus_ = exitStatus;
    return exitStatus;
}

} // namespace cli
