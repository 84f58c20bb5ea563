#include "cli/RunReports.h"

#include <chrono>
#include <filesystem>

namespace cli {
namespace {

// Only a statement that holds "SELECT " is listed; any other runs without
// its rows being read, whatever it returns.
constexpr const char* kUnlistedNote =
    "the statement produced a result set, whose rows were not listed (only a "
    "statement holding \"SELECT \" in capitals is listed)";

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

RunReports::~RunReports() {
    Finish("stopped", 2);
}

bool RunReports::Open(const std::optional<std::string>& jsonPath,
                      const std::optional<std::string>& junitPath, const std::string& scriptPath,
                      std::string& error) {
    started_ = SteadySeconds();
    scriptPath_ = scriptPath;
    if (jsonPath) {
        json_ = std::make_unique<JsonReport>();
        if (!json_->Open(*jsonPath, error)) {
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
    return true;
}

void RunReports::StatementBegun(const script::StatementStart& start) {
    const std::lock_guard lock(mutex_);
    if (finished_) {
        return;
    }
    // Only the reports quote the statement; without them a large one is not
    // held a second time.
    if (json_ || junit_) {
        currentText_.assign(start.text);
    } else {
        currentText_.clear();
    }
    current_ = start;
    current_.text = currentText_;
}

void RunReports::StatementEnded(const script::StatementEnd& end) {
    const std::lock_guard lock(mutex_);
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
        const bool wasHealthy = json_->Healthy();
        json_->Statement(current_, end, notes);
        if (wasHealthy && !json_->Healthy()) {
            std::fprintf(err_, "nrvsqldivevi-cli: the JSON report can no longer be written; "
                               "the run goes on\n");
        }
    }
    if (junit_) {
        junit_->Statement(current_, end);
    }
}

void RunReports::Finish(const char* ended, int exitStatus) {
    const std::lock_guard lock(mutex_);
    if (finished_) {
        return;
    }
    finished_ = true;
    if (json_) {
        json_->Summary(statementsRun_, failed_, ended, exitStatus);
    }
    std::string error;
    if (junit_ && !junit_->Write(SteadySeconds() - started_, error)) {
        std::fprintf(err_, "nrvsqldivevi-cli: %s\n", error.c_str());
    }
}

} // namespace cli
