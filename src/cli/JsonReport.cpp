#include "cli/JsonReport.h"

#include "cli/ReportText.h"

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
    std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
    return true;
}

void JsonReport::Statement(const script::StatementStart& start, const script::StatementEnd& end) {
    nlohmann::ordered_json rows = nullptr;
    if (end.rows >= 0) {
        rows = end.rows;
    }
    const nlohmann::ordered_json head = {
        {"type", "statement"},
        {"statement", start.number},
        {"first_line", start.firstLine},
        {"last_line", start.lastLine},
    };
    const nlohmann::ordered_json tail = {
        {"outcome", OutcomeWord(end.outcome)},
        {"rows", rows},
        {"rows_are", end.returned ? "returned" : "affected"},
        {"seconds", std::round(end.seconds * 1e6) / 1e6},
        {"errors", end.errorLines},
    };
    // The text goes straight from the statement into the file, so a large
    // statement is not held a second time.
    std::string line = JsonLine(head);
    line.back() = ',';
    Put(line + "\"text\":\"");
    JsonEscape(start.text, [this](std::string_view piece) { Put(piece); });
    line = JsonLine(tail);
    line.front() = ',';
    Put("\"" + line + "\n");
}

void JsonReport::Summary(int statementsRun, int failed, const char* ended, int exitStatus) {
    const nlohmann::ordered_json object = {
        {"type", "summary"}, {"statements_run", statementsRun}, {"failed", failed},
        {"ended", ended},    {"exit_status", exitStatus},
    };
    Put(JsonLine(object) + "\n");
    Flush();
}

void JsonReport::Put(std::string_view text) {
    if (file_ != nullptr && healthy_ &&
        std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        healthy_ = false;
    }
}

bool JsonReport::Flush() {
    if (file_ != nullptr && healthy_ && std::fflush(file_) != 0) {
        healthy_ = false;
    }
    return healthy_;
}

} // namespace cli
