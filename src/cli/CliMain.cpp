// The whole of nrvsqldivevi-cli but for where its streams and saved settings
// come from, so that tests can run it in the same process.
#include "cli/CliMain.h"

#include "cli/CommandLine.h"
#include "cli/JsonReport.h"
#include "cli/PasswordInput.h"
#include "cli/RunReport.h"
#include "cli/RunReports.h"
#include "cli/ScriptCheck.h"
#include "cli/StdoutLog.h"
#include "core/WipeSecret.h"
#include "datasource/TempDataSourceRun.h"
#include "platform/InterruptWatch.h"
#include "platform/StandardStreams.h"
#include "script/ScriptChecker.h"
#include "script/ScriptRunner.h"
#include "script/ScriptStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitStatementsFailed = 1;
constexpr int kExitStopped = 2;
constexpr int kExitUsage = 64;

int Split(const CliContext& ctx, const std::string& path, core::ScriptDialect dialect) {
    script::ScriptStream input;
    if (!input.Open(path)) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: cannot open %s: %s\n", path.c_str(),
                     input.OpenError().c_str());
        return kExitStopped;
    }
    // Read as a run reads it, with what a check finds in each statement.
    script::ScriptChecker reader(dialect);
    std::vector<script::ScriptWarning> warnings;
    std::string statement;
    int number = 0;
    while (!reader.AtEnd(input)) {
        const bool read = reader.ReadNextStatement(input, statement, warnings);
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
                                          {"reason", "a line holding only \";\" ends the script"},
                                          {"warnings", WarningsJson(warnings)}};
            const std::string out = end.dump();
            std::fwrite(out.data(), 1, out.size(), ctx.out);
            std::fputc('\n', ctx.out);
            break;
        }
        nlohmann::ordered_json row = {{"statement", ++number},
                                      {"first_line", reader.FirstLine()},
                                      {"last_line", reader.LastLine()},
                                      {"text", statement},
                                      {"warnings", WarningsJson(warnings)}};
        const std::string out = JsonLine(row);
        std::fwrite(out.data(), 1, out.size(), ctx.out);
        std::fwrite(platform::kLineEnd.data(), 1, platform::kLineEnd.size(), ctx.out);
        if (std::ferror(ctx.out)) {
            break;
        }
    }
    errno = 0;
    if (std::fflush(ctx.out) != 0 || std::ferror(ctx.out)) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: cannot write to standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return kExitStopped;
    }
    return kExitOk;
}

// The exit status of a program that an interrupt ends, as its parent sees it:
// a shell's 128 + the signal's number, or Windows' STATUS_CONTROL_C_EXIT.
int StatusOfInterrupt(std::string_view signal) {
    if (signal == "SIGINT") {
        return 128 + 2;
    }
    if (signal == "SIGTERM") {
        return 128 + 15;
    }
    return static_cast<int>(0xC000013AU);
}

// The saved target, exactly as the dialog would run it, into `run`.
void TakeSavedTarget(const CliContext& ctx, const CommandLine& cl, core::RunRequest& run) {
    settings::SavedSettings saved = ctx.loadSettings();
    // Copied rather than moved in: a short password moved out of a string
    // stays behind in the moved-from string's own buffer.
    core::RunRequest fromSaved = settings::MakeRunRequest(saved);
    const core::WipeOnExit wipeFromSaved(fromSaved.password);
    run = fromSaved;
    core::WipeSecret(saved.Password);
    run.scriptPath = cl.script.value_or(run.scriptPath);
    if (ctx.unreadableSettings) {
        for (const std::string& note : ctx.unreadableSettings()) {
            std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", note.c_str());
        }
    }
    // Nothing on the command line says where this run goes.
    std::fprintf(ctx.err, "nrvsqldivevi-cli: running %s on the saved target %s\n",
                 run.scriptPath.c_str(), DescribeTarget(run).c_str());
}

// What --check finds, on standard error before the first statement. A script
// that is no regular file (a pipe, standard input) can be read only once, by
// the run itself.
void WarnBeforeRun(const CliContext& ctx, const core::RunRequest& run) {
    std::error_code ec;
    if (!std::filesystem::exists(run.scriptPath, ec)) {
        return; // the run says so
    }
    if (!std::filesystem::is_regular_file(run.scriptPath, ec)) {
        std::fprintf(ctx.err,
                     "nrvsqldivevi-cli: %s is no regular file, so it can be read only once: "
                     "--warnings does not check it before the run\n",
                     run.scriptPath.c_str());
        return;
    }
    (void)CheckScript(run.scriptPath, run.dialect, ctx.err, ctx.err);
}

int Run(const CliContext& ctx, const CommandLine& cl) {
    core::RunRequest run;
    const core::WipeOnExit wipe(run.password);
    if (!cl.dsn && !cl.access && !cl.server) {
        TakeSavedTarget(ctx, cl, run);
    } else {
        run.scriptPath = *cl.script;
        if (cl.user) {
            if (cl.passwordStdin && platform::IsStandardInput(run.scriptPath)) {
                std::fprintf(ctx.err,
                             "nrvsqldivevi-cli: --password-stdin takes the password from standard "
                             "input, so the script cannot come from there as well; give the "
                             "script as a file\n%s",
                             UsageText());
                return kExitUsage;
            }
            std::string error;
            auto read = ReadPassword(*cl.user, cl.passwordStdin, error);
            if (!read) {
                std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", error.c_str());
                return kExitUsage;
            }
            run.password = *read;
            core::WipeSecret(*read);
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
    // A log that cannot be written lets the statement under way finish; an
    // interrupt cancels it. Either way no further statement starts.
    script::RunInterrupt interrupt;
    StdoutLog log(ctx.out, [&interrupt](int error) {
        interrupt.Request(std::string("the log could not be written to standard output: ") +
                              std::strerror(error),
                          false);
    });
    // Before the first statement the interrupt ends the program at once, as
    // it would have; the reports are finished first, as cancelled.
    const platform::InterruptWatch watch([&interrupt, &reports](std::string_view signal) {
        return interrupt.TakeInterrupt("interrupted by " + std::string(signal), [&reports, signal] {
            reports.Finish("cancelled", StatusOfInterrupt(signal));
        });
    });
    // Holds the temporary data source until the run is over; says why it waits
    // or why no data source could be made ready.
    datasource::TempDataSourceRun registration([&ctx](const std::string& note) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", note.c_str());
    });
    script::ScriptRunner runner(
        log, [&log] { log.Flush(); }, registration.AsResolver());
    runner.SetObserver(&reports);
    runner.SetInterrupt(&interrupt);
    run.oneSession = cl.session;
    run.dialect = cl.dialect;
    if (cl.warnings) {
        WarnBeforeRun(ctx, run);
    }
    const bool finished = runner.RunScript(run);
    const bool logged = log.Flush();
    std::fputs(SummaryText(runner.Summary()).c_str(), ctx.err);
    if (!logged && runner.Summary().stopReason.empty()) {
        std::fprintf(ctx.err,
                     "nrvsqldivevi-cli: the log could not be written to standard output: %s\n",
                     std::strerror(log.Error()));
    }
    const int status = !finished || !logged              ? kExitStopped
                       : runner.Summary().failed.empty() ? kExitOk
                                                         : kExitStatementsFailed;
    reports.Finish(finished                 ? "finished"
                   : interrupt.Cancelling() ? "cancelled"
                                            : "stopped",
                   status);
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
        case CommandLine::Mode::Version:
            std::fputs("nrvsqldivevi-cli " NRV_VERSION "\n", ctx.out);
            return kExitOk;
        case CommandLine::Mode::Split:
            return Split(ctx, *cl.script, cl.dialect);
        case CommandLine::Mode::Check:
            return CheckScript(*cl.script, cl.dialect, ctx.out, ctx.err);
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
