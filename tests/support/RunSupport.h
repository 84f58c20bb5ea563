// Whole runs for the tests of the Access and SQL Server targets: the engine
// with the temporary data source as its resolver, and nrvsqldivevi-cli.
#pragma once

#include "core/RunRequest.h"
#include "support/DriverRegistration.h"

#include <string>
#include <vector>

namespace nrv::test {

struct RunResult {
    bool finished = false;
    // The log, each time line's figure replaced by "*": no test depends on
    // how long a statement took.
    std::vector<std::string> lines;
};

// Access runs carry a user name and password too: the engine must drop them.
core::RunRequest AccessTarget(const std::string& path);
core::RunRequest SqlServerTarget(const std::string& server, const std::string& database,
                                 std::int32_t authType, const std::string& user = "",
                                 const std::string& password = "");

// Runs `script` from a file of its own; the request's script path is ignored.
RunResult RunScriptText(const std::string& script, core::RunRequest request);

// nrvsqldivevi-cli with `arguments`, run in `dir`, `input` on standard input.
CommandResult RunCli(const std::string& arguments, const std::string& dir,
                     const std::string& input = "");

inline const std::string kTimeLine = "Time taken to run: *";

} // namespace nrv::test
