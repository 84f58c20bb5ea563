// --junit FILE: the run as a JUnit XML report, one test case per statement.
// Each case goes to a temporary file as its statement ends, so the report
// costs no memory however long the run; the counts at its head are filled in
// when the run ends. A FILE that is a regular file (or none yet) then gets
// the temporary file renamed onto it, so FILE is never seen half written; a
// FILE that is a device or a FIFO is written into instead, and never
// replaced. A symbolic link is followed to the file it names.
#pragma once

#include "script/RunObserver.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace cli {

class JUnitReport {
public:
    JUnitReport() = default;
    // Removes the temporary file if Write never ran.
    ~JUnitReport();
    JUnitReport(const JUnitReport&) = delete;
    JUnitReport& operator=(const JUnitReport&) = delete;

    // Creates the temporary file, so a target that cannot take the report
    // (a folder, a folder that cannot hold the temporary file) is known
    // before the run. `suite` names the test suite.
    bool Open(const std::filesystem::path& path, const std::string& suite, std::string& error);

    void Statement(const script::StatementStart& start, const script::StatementEnd& end);

    // Completes the report and puts it in place. False, with `error` set,
    // when that failed; a regular file at the target, the previous run's
    // report, is then removed rather than left to pass for this run's.
    bool Write(double seconds, std::string& error);

private:
    bool FindTarget(const std::filesystem::path& path, std::string& error);
    bool CreateTemporary(std::string& error);
    std::string Head(double seconds) const;
    bool Complete(double seconds);
    bool CopyInPlace();
    void Put(const std::string& text);

    std::filesystem::path target_;
    bool inPlace_ = false;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    bool healthy_ = true;
    int writeError_ = 0;
    std::string suite_; // escaped for an attribute
    std::size_t headSize_ = 0;
    int tests_ = 0;
    int failures_ = 0;
    int errors_ = 0;
};

} // namespace cli
