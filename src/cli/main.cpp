// nrvsqldivevi-cli: the engine of the dialog, run headless for scripts and CI.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/PasswordInput.h"
#include "cli/StdoutLog.h"
#include "datasource/TempDataSource.h"
#include "script/ScriptRunner.h"
#include "script/ScriptStream.h"
#include "script/StatementReader.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitStatementsFailed = 1;
constexpr int kExitStopped = 2;
constexpr int kExitUsage = 64;

int Split(const std::string& path) {
    script::ScriptStream input;
    if (!input.Open(path)) {
        std::fprintf(stderr, "nrvsqldivevi-cli: cannot open %s\n", path.c_str());
        return kExitStopped;
    }
    script::StatementReader reader;
    std::string statement;
    int number = 0;
    while (!input.Eof()) {
        const bool read = reader.ReadNextStatement(input, statement);
        if (input.Failed()) {
            std::fprintf(stderr, "nrvsqldivevi-cli: unable to read %s\n", path.c_str());
            return kExitStopped;
        }
        if (!read) {
            break;
        }
        if (statement.empty()) {
            continue;
        }
        nlohmann::ordered_json row = {{"statement", ++number},
                                      {"first_line", reader.FirstLine()},
                                      {"last_line", reader.LastLine()},
                                      {"text", statement}};
        // Bytes that are not UTF-8 cannot stand in JSON text; they show as U+FFFD.
        std::string out = row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fputc('\n', stdout);
    }
    return kExitOk;
}

std::string Lines(const script::RunSummary::Statement& s) {
    if (s.firstLine == s.lastLine) {
        return "line " + std::to_string(s.firstLine);
    }
    return "lines " + std::to_string(s.firstLine) + "-" + std::to_string(s.lastLine);
}

void PrintSummary(const script::RunSummary& summary) {
    std::string text = "nrvsqldivevi-cli: " + std::to_string(summary.statementsRun) + " statement(s) run, " +
                       std::to_string(summary.failed.size()) + " failed";
    for (std::size_t i = 0; i < summary.failed.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        text += "statement " + std::to_string(summary.failed[i].number) + " (" + Lines(summary.failed[i]) + ")";
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

int Run(const cli::CommandLine& cl) {
    std::string password;
    if (cl.user) {
        std::string error;
        auto read = cli::ReadPassword(*cl.user, cl.passwordStdin, error);
        if (!read) {
            std::fprintf(stderr, "nrvsqldivevi-cli: %s\n", error.c_str());
            return kExitUsage;
        }
        password = std::move(*read);
    }
    core::DbType kind = core::DbTypeDsn;
    std::string target;
    std::string database;
    if (cl.dsn) {
        target = *cl.dsn;
    } else if (cl.access) {
        kind = core::DbTypeAccess;
        // The data source outlives the run, so it names the file wherever
        // the program ran.
        target = cl.access->empty() ? std::string() : std::filesystem::absolute(*cl.access).string();
    } else {
        kind = core::DbTypeSqlServer;
        target = *cl.server;
        database = *cl.database;
    }

    cli::StdoutLog log(stdout);
    script::ScriptRunner runner(log, [&log] { log.Flush(); }, datasource::ResolveDataSource);
    // Without a user name the SQL Server data source asks for NT authentication.
    runner.SetAuthType(cl.user ? 0 : 1);
    const bool finished = runner.RunScript(cl.script, kind, target, database, core::DbTypeSqlServer,
                                           cl.user.value_or(std::string()), password);
    log.Flush();
    PrintSummary(runner.Summary());
    if (!finished) {
        return kExitStopped;
    }
    return runner.Summary().failed.empty() ? kExitOk : kExitStatementsFailed;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::ParseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(stderr, "nrvsqldivevi-cli: %s\n%s", parsed.error.c_str(), cli::UsageText());
        return kExitUsage;
    }
    const cli::CommandLine& cl = *parsed.options;
    try {
        switch (cl.mode) {
        case cli::CommandLine::Mode::Help:
            std::fputs(cli::UsageText(), stdout);
            return kExitOk;
        case cli::CommandLine::Mode::Split:
            return Split(cl.script);
        case cli::CommandLine::Mode::Run:
            return Run(cl);
        }
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "nrvsqldivevi-cli: the run was stopped by an unexpected error: %s\n", e.what());
    }
    return kExitStopped;
}
