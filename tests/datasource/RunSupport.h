// Whole runs for the tests of the Access and SQL Server targets: the engine
// with the temporary data source as its resolver, and nrvsqldivevi-cli.
#pragma once

#include "core/DbType.h"
#include "setup/DriverRegistration.h"

#include <string>
#include <vector>

namespace nrv::test {

struct RunResult {
    bool finished = false;
    // The log, each time line's figure replaced by "*": no test depends on
    // how long a statement took.
    std::vector<std::string> lines;
};

struct RunArguments {
    core::DbType kind = core::DbTypeNone;
    std::string target;
    std::string database;
    std::int32_t authType = 1;
    std::string user;
    std::string password;
};

// Access runs carry a user name and password too: the engine must drop them.
RunArguments AccessTarget(const std::string& path);
RunArguments SqlServerTarget(const std::string& server, const std::string& database,
                             std::int32_t authType, const std::string& user = "",
                             const std::string& password = "");

RunResult RunScriptText(const std::string& script, const RunArguments& arguments);

// nrvsqldivevi-cli with `arguments`, run in `dir`, `input` on standard input.
CommandResult RunCli(const std::string& arguments, const std::string& dir,
                     const std::string& input = "");

inline const std::string kTimeLine = "Time taken to run: *";

} // namespace nrv::test
