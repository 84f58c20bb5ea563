#include "cli/JsonReport.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace cli {
namespace {

const char* OutcomeWord(script::StatementEnd::Outcome outcome) {
    switch (outcome) {
    case script::StatementEnd::Outcome::Ok:
        return "ok";
    case script::StatementEnd::Outcome::Failed:
        return "failed";
    case script::StatementEnd::Outcome::Stopped:
        return "stopped";
    }
    return "failed";
}

} // namespace

std::string JsonLine(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

JsonReport::~JsonReport() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool JsonReport::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = "cannot write the JSON report " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void JsonReport::Statement(const script::StatementStart& start, const script::StatementEnd& end,
                           const std::vector<std::string>& notes) {
    nlohmann::ordered_json rows = nullptr;
    if (end.rows >= 0) {
        rows = end.rows;
    }
    const nlohmann::ordered_json object = {
        {"type", "statement"},
        {"statement", start.number},
        {"first_line", start.firstLine},
        {"last_line", start.lastLine},
        {"text", start.text},
        {"outcome", OutcomeWord(end.outcome)},
        {"rows", rows},
        {"rows_are", end.returned ? "returned" : "affected"},
        {"seconds", std::round(end.seconds * 1e6) / 1e6},
        {"errors", end.errorLines},
        {"notes", notes},
    };
    WriteLine(JsonLine(object));
}

void JsonReport::Summary(int statementsRun, int failed, const char* ended, int exitStatus) {
    const nlohmann::ordered_json object = {
        {"type", "summary"}, {"statements_run", statementsRun}, {"failed", failed},
        {"ended", ended},    {"exit_status", exitStatus},
    };
    WriteLine(JsonLine(object));
}

void JsonReport::WriteLine(const std::string& line) {
    if (file_ == nullptr || !healthy_) {
        return;
    }
    // Flushed line by line, so whoever follows the file sees each statement
    // as it ends.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fputc('\n', file_) == EOF || std::fflush(file_) != 0) {
        healthy_ = false;
    }
}

} // namespace cli
