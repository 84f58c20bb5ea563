/*
 * Writes each statement as one line of JSON through a buffered file, and ends with a summary
 * object. Statement lines are assembled by hand in a reused string, while the summary goes through
 * the JSON library. Both reach the file through Put, which shares one health flag with Flush:
 * after the first failure neither touches the file again. Open has to succeed first, since without
 * a file the writes are dropped silently.
 */
#include "cli/JsonReport.h"

#include "cli/ReportText.h"

#include <cerrno>
#include <charconv>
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
    // Reached only by a value outside the enumerators; it keeps the function returning a valid
    // word.
    return "failed";
}

// Longest statement text, in bytes, that is escaped into the line buffer; one byte more and it is
// streamed to the file.
constexpr std::size_t kInlineText = 64 * 1024;

// The longest value, the lowest 64-bit integer, takes 20 characters. to_chars adds no terminator,
// so the returned end pointer bounds the append.
void AppendInteger(std::string& out, long long value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Microseconds, in the shortest form that reads back as the same number.
void AppendSeconds(std::string& out, double seconds) {
    // For example, 0.12345678 becomes 123457 after scaling and rounding, and is written as
    // 0.123457.
    const double rounded = std::round(seconds * 1e6) / 1e6;
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, rounded).ptr);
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
    // setvbuf must come before any other operation on the stream.
    std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
    return true;
}

namespace {

// A JSON array of strings.
void AppendStrings(std::string& line, const std::vector<std::string>& items) {
    line += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        line += i == 0 ? "\"" : ",\"";
        AppendJsonEscaped(line, items[i]);
        line += '"';
    }
    line += ']';
}

} // namespace

void JsonReport::Statement(const script::StatementStart& start, const script::StatementEnd& end,
                           const std::vector<std::string>& notes) {
    // Written piece by piece rather than built as a JSON value: a run of a
    // million small statements pays little for it, and the text goes
    // straight from the statement into the file, never held a second time.
    std::string& line = line_;
    line.clear();
    AppendInteger(line.append("{\"type\":\"statement\",\"statement\":"), start.number);
    AppendInteger(line.append(",\"first_line\":"), start.firstLine);
    AppendInteger(line.append(",\"last_line\":"), start.lastLine);
    line += ",\"text\":\"";
    if (start.text.size() <= kInlineText) {
        AppendJsonEscaped(line, start.text);
    } else {
        // What has been built so far must reach the file before the streamed text; the cleared
        // buffer then collects only the rest of the object.
        Put(line);
        line.clear();
        JsonEscape(start.text, [this](std::string_view piece) { Put(piece); });
    }
    line.append("\",\"outcome\":\"").append(OutcomeWord(end.outcome)).append("\",\"rows\":");
    // A negative count stands for no known number and is written as null, which keeps it apart
    // from a real 0.
    if (end.rows >= 0) {
        AppendInteger(line, end.rows);
    } else {
        line += "null";
    }
    line.append(",\"rows_are\":\"").append(end.returned ? "returned" : "affected");
    AppendSeconds(line.append("\",\"seconds\":"), end.seconds);
    AppendStrings(line.append(",\"errors\":"), end.errorLines);
    AppendStrings(line.append(",\"notes\":"), notes);
    line += "}\n";
    Put(line);
}

void JsonReport::Summary(int statementsRun, int failed, const char* ended, int exitStatus,
                         const char* transaction) {
    nlohmann::ordered_json object = {
        {"type", "summary"}, {"statements_run", statementsRun}, {"failed", failed},
        {"ended", ended},    {"exit_status", exitStatus},
    };
    if (transaction != nullptr) {
        object["transaction"] = transaction;
    }
    Put(JsonLine(object) + "\n");
    // Pushes the last line out now, so a failure shows in the health flag before the file is
    // closed.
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
