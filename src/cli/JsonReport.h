// --json FILE: one JSON object per line for each statement, written and
// flushed as the statement ends, and a last object that sums the run up.
#pragma once

#include "script/RunObserver.h"

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <string>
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
    // `ended` is "finished", "stopped" or "cancelled".
    void Summary(int statementsRun, int failed, const char* ended, int exitStatus);

    // False once a write or flush has failed; what could be written stays.
    bool Healthy() const { return healthy_; }

private:
    void WriteLine(const std::string& line);

    std::FILE* file_ = nullptr;
    bool healthy_ = true;
};

} // namespace cli
