/*
 * Runs a script through the engine inside the test process, or the command-line program through a
 * shell, and gives back the outcome for comparison. The target helpers fill a RunArguments, and
 * RunScriptText turns one into a single run with its own folder, log and registration. The log and
 * registration are declared before the runner that uses them, so they outlive it.
 */
#include "RunSupport.h"

#include "datasource/TempDataSourceRun.h"
#include "script/ScriptRunner.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

namespace nrv::test {

RunArguments AccessTarget(const std::string& path) {
    RunArguments arguments;
    arguments.kind = core::DbTypeAccess;
    arguments.target = path;
    arguments.user = "bob";
    arguments.password = "pw";
    return arguments;
}

RunArguments SqlServerTarget(const std::string& server, const std::string& database,
                             std::int32_t authType, const std::string& user,
                             const std::string& password) {
    RunArguments arguments;
    arguments.kind = core::DbTypeSqlServer;
    arguments.target = server;
    arguments.database = database;
    arguments.authType = authType;
    arguments.user = user;
    arguments.password = password;
    return arguments;
}

RunResult RunScriptText(const std::string& script, const RunArguments& arguments) {
    TempDir dir("nrvrun");
    RecordingLog log;
    datasource::TempDataSourceRun registration;
    script::ScriptRunner runner(log, {}, registration.AsResolver());
    runner.SetAuthType(arguments.authType);
    RunResult result;
    result.finished = runner.RunScript(dir.WriteFile("script.sql", script).string(), arguments.kind,
                                       arguments.target, arguments.database, core::DbTypeSqlServer,
                                       arguments.user, arguments.password);
    for (const auto& line : log.lines) {
        // Whatever figure follows the prefix, the line becomes the same constant, so tests can
        // compare whole logs.
        result.lines.push_back(line.starts_with("Time taken to run: ") ? kTimeLine : line);
    }
    return result;
}

CommandResult RunCli(const std::string& arguments, const std::string& dir,
                     const std::string& input) {
    // The shell sees `arguments` unquoted, so callers may use $(...) or a redirect; `dir` must
    // hold no single quote.
    return RunCommand("cd '" + dir + "' && " + std::string(NRV_CLI_PATH) + " " + arguments, input);
}

} // namespace nrv::test
