// --junit FILE: the run as a JUnit XML report, one test case per statement,
// written when the run ends to a temporary file beside FILE and renamed onto
// it, so FILE is never seen half written.
#pragma once

#include "script/RunObserver.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

class JUnitReport {
public:
    JUnitReport() = default;
    // Removes the temporary file if Write never ran.
    ~JUnitReport();
    JUnitReport(const JUnitReport&) = delete;
    JUnitReport& operator=(const JUnitReport&) = delete;

    // Creates the temporary file beside `path`, so a folder that cannot take
    // the report is known before the run. `suite` names the test suite.
    bool Open(const std::filesystem::path& path, std::string suite, std::string& error);

    void Statement(const script::StatementStart& start, const script::StatementEnd& end);

    // Writes the report and renames it onto the target. False, with `error`
    // set, when that failed; the target is then left as it was.
    bool Write(double seconds, std::string& error);

private:
    struct Case {
        std::string name;
        double seconds = 0;
        script::StatementEnd::Outcome outcome = script::StatementEnd::Outcome::Ok;
        std::vector<std::string> errorLines;
    };

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::string suite_;
    std::vector<Case> cases_;
};

} // namespace cli
