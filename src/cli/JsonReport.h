// --json FILE: one JSON object per line for each statement, written as the
// statement ends, and a last object that sums the run up. Its owner flushes
// it (at most every 100 ms, and at the end), so that a run of many small
// statements does not pay a write each.
#pragma once

#include "script/RunObserver.h"

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// `object` on one line, as every JSON line the program writes is. Bytes that
// are not UTF-8 cannot stand in JSON text; they show as U+FFFD.
std::string JsonLine(const nlohmann::ordered_json& object);

class JsonReport {
public:
    JsonReport() = default;
    ~JsonReport();
    JsonReport(const JsonReport&) = delete;
    JsonReport& operator=(const JsonReport&) = delete;

    // Creates (or empties) the file. False, with `error` set, when it cannot.
    bool Open(const std::string& path, std::string& error);

    // `notes` are the run's remarks on the statement beyond its log lines.
    void Statement(const script::StatementStart& start, const script::StatementEnd& end,
                   const std::vector<std::string>& notes);
    // `ended` is "finished", "stopped", "stopped_on_error" or "cancelled";
    // `transaction`, when given, is added as the field of that name.
    void Summary(int statementsRun, int failed, const char* ended, int exitStatus,
                 const char* transaction = nullptr);

    // Hands what was written to the system. False once it fails.
    bool Flush();
    // False once a write or flush has failed; what could be written stays.
    bool Healthy() const { return healthy_; }

private:
    void Put(std::string_view text);

    std::FILE* file_ = nullptr;
    bool healthy_ = true;
    std::string line_; // kept from one statement to the next, with its room
};

} // namespace cli
