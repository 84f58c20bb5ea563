/*
 * Builds run requests for two kinds of target and carries out a run in one of two ways. In the
 * test process, a script text goes through a file, the runner and an in-memory log, whose lines
 * come back with the runner's own verdict. Otherwise the command-line program runs as a shell
 * command.
 */
#include "support/RunSupport.h"

#include "datasource/TempDataSourceRun.h"
#include "script/ScriptRunner.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

namespace nrv::test {

core::RunRequest AccessTarget(const std::string& path) {
    core::RunRequest arguments;
    arguments.kind = core::DbTypeAccess;
    arguments.target = path;
    arguments.user = "bob";
    arguments.password = "pw";
    return arguments;
}

core::RunRequest SqlServerTarget(const std::string& server, const std::string& database,
                                 std::int32_t authType, const std::string& user,
                                 const std::string& password) {
    core::RunRequest arguments;
    arguments.kind = core::DbTypeSqlServer;
    arguments.target = server;
    arguments.database = database;
    arguments.authType = authType;
    arguments.user = user;
    arguments.password = password;
    return arguments;
}

RunResult RunScriptText(const std::string& script, core::RunRequest request) {
    // Declared first and so destroyed last: the script file inside it outlives the runner that
    // reads it.
    TempDir dir("nrvrun");
    RecordingLog log;
    datasource::TempDataSourceRun registration;
    script::ScriptRunner runner(log, {}, registration.AsResolver());
    request.scriptPath = dir.WriteFile("script.sql", script).string();
    RunResult result;
    result.finished = runner.RunScript(request);
    for (const auto& line : log.lines) {
        result.lines.push_back(line.starts_with("Time taken to run: ") ? kTimeLine : line);
    }
    return result;
}

CommandResult RunCli(const std::string& arguments, const std::string& dir,
                     const std::string& input) {
    // `&&` keeps the program from running in the wrong folder when `cd` fails. `dir` stands in
    // single quotes, so it must hold none itself; `arguments` is pasted in as it is, and the
    // caller quotes what needs quoting.
    return RunCommand("cd '" + dir + "' && " + std::string(NRV_CLI_PATH) + " " + arguments, input);
}

} // namespace nrv::test
