// The whole of nrvsqldivevi-cli but for where its streams and saved settings
// come from, so that tests can run it in the same process.
#include "cli/CliMain.h"

#include "cli/CommandLine.h"
#include "cli/PasswordInput.h"
#include "cli/RunReports.h"
#include "cli/StdoutLog.h"
#include "datasource/TempDataSourceRun.h"
#include "platform/StandardStreams.h"
#include "script/ScriptRunner.h"
#include "script/ScriptStream.h"
#include "script/StatementReader.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitStatementsFailed = 1;
constexpr int kExitStopped = 2;
constexpr int kExitUsage = 64;

int Split(const CliContext& ctx, const std::string& path) {
    script::ScriptStream input;
    if (!input.Open(path)) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: cannot open %s\n", path.c_str());
        return kExitStopped;
    }
    script::StatementReader reader;
    std::string statement;
    int number = 0;
    while (!input.Eof()) {
        const bool read = reader.ReadNextStatement(input, statement);
        input.CheckUnchanged();
        if (input.Failed()) {
            const std::string& why = input.FailureText();
            std::fprintf(ctx.err, "nrvsqldivevi-cli: unable to read %s%s%s\n", path.c_str(),
                         why.empty() ? "" : ": ", why.c_str());
            return kExitStopped;
        }
        if (!read) {
            break;
        }
        if (statement.empty()) {
            // A lone ";" ends the script: a run reads no further either.
            nlohmann::ordered_json end = {{"end_line", reader.FirstLine()},
                                          {"reason", "a line holding only \";\" ends the script"}};
            const std::string out = end.dump();
            std::fwrite(out.data(), 1, out.size(), ctx.out);
            std::fputc('\n', ctx.out);
            break;
        }
        nlohmann::ordered_json row = {{"statement", ++number},
                                      {"first_line", reader.FirstLine()},
                                      {"last_line", reader.LastLine()},
                                      {"text", statement}};
        // Bytes that are not UTF-8 cannot stand in JSON text; they show as U+FFFD.
        std::string out = row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fwrite(out.data(), 1, out.size(), ctx.out);
        std::fwrite(platform::kLineEnd.data(), 1, platform::kLineEnd.size(), ctx.out);
    }
    return kExitOk;
}

std::string Lines(const script::RunSummary::Statement& s) {
    if (s.firstLine == s.lastLine) {
        return "line " + std::to_string(s.firstLine);
    }
    return "lines " + std::to_string(s.firstLine) + "-" + std::to_string(s.lastLine);
}

void PrintSummary(const CliContext& ctx, const script::RunSummary& summary) {
    std::string text = "nrvsqldivevi-cli: " + std::to_string(summary.statementsRun) +
                       " statement(s) run, " + std::to_string(summary.failed.size()) + " failed";
    for (std::size_t i = 0; i < summary.failed.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        text += "statement " + std::to_string(summary.failed[i].number) + " (" +
                Lines(summary.failed[i]) + ")";
    }
    if (summary.endedAtLine > 0) {
        text += "; the run ended at line " + std::to_string(summary.endedAtLine) +
                ", which holds only \";\": such a line ends the script, and what follows it "
                "was not read";
    }
    std::fprintf(ctx.err, "%s\n", text.c_str());
}

int Run(const CliContext& ctx, const CommandLine& cl) {
    core::RunRequest run;
    if (!cl.dsn && !cl.access && !cl.server) {
        // The saved target, exactly as the dialog would run it.
        run = settings::MakeRunRequest(ctx.loadSettings());
        run.scriptPath = cl.script.value_or(run.scriptPath);
    } else {
        run.scriptPath = *cl.script;
        if (cl.user) {
            std::string error;
            auto read = ReadPassword(*cl.user, cl.passwordStdin, error);
            if (!read) {
                std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", error.c_str());
                return kExitUsage;
            }
            run.password = std::move(*read);
            run.user = *cl.user;
        }
        // Without a user name the SQL Server data source asks for NT authentication.
        run.authType = cl.user ? 0 : 1;
        if (cl.dsn) {
            run.kind = core::DbTypeDsn;
            run.target = *cl.dsn;
        } else if (cl.access) {
            run.kind = core::DbTypeAccess;
            // The data source outlives the run, so it names the file wherever
            // the program ran.
            run.target =
                cl.access->empty() ? std::string() : std::filesystem::absolute(*cl.access).string();
        } else {
            run.kind = core::DbTypeSqlServer;
            run.target = *cl.server;
            run.database = *cl.database;
        }
    }

    RunReports reports(ctx.err);
    std::string reportError;
    if (!reports.Open(cl.json, cl.junit, run.scriptPath, reportError)) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", reportError.c_str());
        return kExitStopped;
    }
    StdoutLog log(ctx.out);
    // Holds the temporary data source until the run is over; says why it waits
    // or why no data source could be made ready.
    datasource::TempDataSourceRun registration([&ctx](const std::string& note) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", note.c_str());
    });
    script::ScriptRunner runner(
        log, [&log] { log.Flush(); }, registration.AsResolver());
    runner.SetObserver(&reports);
    run.oneSession = cl.session;
    const bool finished = runner.RunScript(run);
    log.Flush();
    PrintSummary(ctx, runner.Summary());
    const int status = !finished                         ? kExitStopped
                       : runner.Summary().failed.empty() ? kExitOk
                                                         : kExitStatementsFailed;
    reports.Finish(finished ? "finished" : "stopped", status);
    return status;
}

} // namespace

int RunCli(const std::vector<std::string>& args, const CliContext& ctx) {
    const ParseResult parsed = ParseCommandLine(args);
    if (!parsed.options) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n%s", parsed.error.c_str(), UsageText());
        return kExitUsage;
    }
    const CommandLine& cl = *parsed.options;
    try {
        switch (cl.mode) {
        case CommandLine::Mode::Help:
            std::fputs(UsageText(), ctx.out);
            return kExitOk;
        case CommandLine::Mode::Split:
            return Split(ctx, *cl.script);
        case CommandLine::Mode::Run:
            return Run(ctx, cl);
        }
    } catch (const std::exception& e) {
        std::fflush(ctx.out);
        std::fprintf(ctx.err, "nrvsqldivevi-cli: the run was stopped by an unexpected error: %s\n",
                     e.what());
    }
    return kExitStopped;
}

} // namespace cli
