// The whole of nrvsqldivevi-cli but for where its streams and saved settings
// come from, so that tests can run it in the same process.
#include "cli/CliMain.h"

#include "cli/CommandLine.h"
#include "cli/ConnectHelp.h"
#include "cli/JsonReport.h"
#include "cli/PasswordInput.h"
#include "cli/ReportText.h"
#include "cli/RunReport.h"
#include "cli/RunReports.h"
#include "cli/ScriptCheck.h"
#include "cli/StdoutLog.h"
#include "core/WipeSecret.h"
#include "datasource/TempDataSourceRun.h"
#include "easyodbc/ConnectionString.h"
#include "platform/InterruptWatch.h"
#include "platform/StandardStreams.h"
#include "script/ScriptChecker.h"
#include "script/ScriptRunner.h"
#include "script/ScriptStream.h"
#include "script/ScriptVariables.h"
#include "script/StatementReader.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitStatementsFailed = 1;
constexpr int kExitStopped = 2;
constexpr int kExitStoppedOnError = 3;
constexpr int kExitUsage = 64;

// How a run ended, as the JSON report's summary says it.
const char* EndedWord(bool finished, const script::RunSummary& summary,
                      const script::RunInterrupt& interrupt) {
    if (finished) {
        return "finished";
    }
    if (summary.stoppedOnError) {
        return "stopped_on_error";
    }
    return interrupt.Cancelling() ? "cancelled" : "stopped";
}

int ExitStatus(bool finished, bool logged, const script::RunSummary& summary) {
    if (!logged) {
        return kExitStopped;
    }
    if (summary.stoppedOnError) {
        return kExitStoppedOnError;
    }
    if (!finished) {
        return kExitStopped;
    }
    return summary.failed.empty() ? kExitOk : kExitStatementsFailed;
}

// What the command line asks of a run beyond its target.
void TakeRunControl(const CommandLine& cl, core::RunRequest& run) {
    run.oneSession = cl.session;
    run.stopOnError = cl.stopOnError;
    run.singleTransaction = cl.singleTransaction;
    run.statementTimeout = cl.statementTimeout;
    run.dialect = cl.dialect;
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

// The variables replaced in a statement that --split shows; false after
// saying which one is not defined.
bool ReplaceForSplit(const CliContext& ctx, std::string& statement,
                     const std::map<std::string, std::string>& variables, int firstLine) {
    script::UndefinedVariable undefined;
    if (variables.empty() || script::ReplaceVariables(statement, variables, firstLine, undefined)) {
        return true;
    }
    std::fflush(ctx.out);
    std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n",
                 script::DescribeUndefined(firstLine, undefined).c_str());
    return false;
}

std::string& AppendNumber(std::string& out, int number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return out.append(digits, end);
}

// A lone ";" ends the script: a run reads no further either.
void WriteSplitEnd(const CliContext& ctx, int line,
                   const std::vector<script::ScriptWarning>& warnings) {
    nlohmann::ordered_json end = {{"end_line", line},
                                  {"reason", "a line holding only \";\" ends the script"},
                                  {"warnings", WarningsJson(warnings)}};
    const std::string out = end.dump();
    std::fwrite(out.data(), 1, out.size(), ctx.out);
    std::fputc('\n', ctx.out);
}

// One statement of the listing with what a check finds in it, built in `row`
// (kept between statements so that its buffer is reused).
void WriteSplitRow(const CliContext& ctx, std::string& row, int number,
                   const script::ScriptChecker& reader, const std::string& statement,
                   const std::vector<script::ScriptWarning>& warnings) {
    row.clear();
    AppendNumber(row.append("{\"statement\":"), number);
    AppendNumber(row.append(",\"first_line\":"), reader.FirstLine());
    AppendNumber(row.append(",\"last_line\":"), reader.LastLine());
    row += ",\"text\":\"";
    AppendJsonEscaped(row, statement);
    row += "\",\"warnings\":";
    row += JsonLine(WarningsJson(warnings));
    row += "}";
    row += platform::kLineEnd;
    std::fwrite(row.data(), 1, row.size(), ctx.out);
}

// Reads the next statement for the listing; false after saying why the
// script could not be read.
bool ReadForSplit(const CliContext& ctx, const std::string& path, script::ScriptStream& input,
                  script::ScriptChecker& reader, std::string& statement,
                  std::vector<script::ScriptWarning>& warnings, bool& read) {
    read = reader.ReadNextStatement(input, statement, warnings);
    // Nothing runs, so the file is looked at only before each chunk the
    // reader takes and at the end: every byte of it was compared by then,
    // and a listing that ends with status 0 is of one version of it.
    if (input.AtEnd() || (read && statement.empty())) {
        input.CheckUnchanged();
    }
    if (read && !statement.empty() && !reader.Terminated()) {
        input.RefuseUnterminated(reader.FirstLine());
    }
    if (input.Failed()) {
        const std::string& why = input.FailureText();
        std::fprintf(ctx.err, "nrvsqldivevi-cli: unable to read %s%s%s\n", path.c_str(),
                     why.empty() ? "" : ": ", why.c_str());
        return false;
    }
    return true;
}

int Split(const CliContext& ctx, const std::string& path,
          const std::map<std::string, std::string>& variables, core::ScriptDialect dialect) {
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
    std::string row;
    int number = 0;
    bool read = false;
    while (!reader.AtEnd(input)) {
        if (!ReadForSplit(ctx, path, input, reader, statement, warnings, read)) {
            return kExitStopped;
        }
        if (!read) {
            break;
        }
        if (statement.empty()) {
            WriteSplitEnd(ctx, reader.FirstLine(), warnings);
            break;
        }
        if (!ReplaceForSplit(ctx, statement, variables, reader.FirstLine())) {
            return kExitStopped;
        }
        WriteSplitRow(ctx, row, ++number, reader, statement, warnings);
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

// A mistake on the command line: one line saying what it is.
void UsageError(const CliContext& ctx, const std::string& reason) {
    std::fprintf(ctx.err, "nrvsqldivevi-cli: %s; try --help\n", reason.c_str());
}

// True unless the context can tell that the dialog never saved a thing.
bool AnythingSaved(const CliContext& ctx) {
    return !ctx.anythingSaved || ctx.anythingSaved();
}

std::map<std::string, std::string> Variables(const CommandLine& cl) {
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : cl.defines) {
        // The last definition of a name holds, whatever the case of either.
        variables[script::VariableKey(name)] = value;
    }
    return variables;
}

// Text with "\n" line ends, written with this system's line ends to a
// binary stream (standard output).
void WriteText(std::FILE* stream, const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += platform::kLineEnd;
        } else {
            out += c;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stream);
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

// The password of --user into `run`; an exit status when it cannot be read.
std::optional<int> TakePassword(const CliContext& ctx, const CommandLine& cl,
                                core::RunRequest& run) {
    if (cl.passwordStdin && platform::IsStandardInput(run.scriptPath)) {
        UsageError(ctx, "--password-stdin takes the password from standard input, so the "
                        "script cannot come from there as well; give the script as a file");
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
    return std::nullopt;
}

// The target the command line names into `run`; an exit status when the run
// cannot go ahead.
std::optional<int> TakeNamedTarget(const CliContext& ctx, const CommandLine& cl,
                                   core::RunRequest& run) {
    run.scriptPath = *cl.script;
    if (cl.user) {
        if (const std::optional<int> status = TakePassword(ctx, cl, run)) {
            return status;
        }
    }
    // Without a user name the SQL Server data source asks for NT authentication.
    run.authType = cl.user ? 0 : 1;
    run.credentialsForEveryKind = cl.user && (cl.dsn || cl.connect);
    if (cl.dsn || cl.connect) {
        run.kind = core::DbTypeDsn;
        run.target = cl.dsn ? *cl.dsn : easyodbc::WithoutPasswords(*cl.connect);
        run.connectionString = cl.connect.value_or(std::string());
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
    return std::nullopt;
}

// kExitOk when the reports asked for are open; otherwise the exit status,
// once the reason is on standard error.
int OpenReports(const CliContext& ctx, const CommandLine& cl, const std::string& script,
                RunReports& reports) {
    if (cl.json && cl.junit && RunReports::SameFile(*cl.json, *cl.junit)) {
        UsageError(ctx, "--json and --junit name the same file, " + *cl.junit +
                            ": each report needs a file of its own");
        return kExitUsage;
    }
    std::string error;
    if (!reports.Open(cl.json, cl.junit, script, error)) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", error.c_str());
        return kExitStopped;
    }
    return kExitOk;
}

// Before the first statement an interrupt ends the program at once, with
// status 2, once it has said so and finished the reports as cancelled.
platform::InterruptWatch::Handler
InterruptHandler(const CliContext& ctx, script::RunInterrupt& interrupt, RunReports& reports) {
    return [&interrupt, &reports, &ctx](std::string_view signal) {
        const std::string reason = "interrupted by " + std::string(signal);
        return interrupt.TakeInterrupt(reason, [&reports, &ctx, &reason] {
            std::fprintf(ctx.err,
                         "nrvsqldivevi-cli: run stopped: %s while no statement was under way\n",
                         reason.c_str());
            std::fflush(ctx.err);
            reports.Finish("cancelled", kExitStopped);
        });
    };
}

// The run of `run`, with its reports, its summary and its exit status.
int RunWithReports(const CliContext& ctx, const CommandLine& cl, core::RunRequest& run) {
    RunReports reports(ctx.err);
    if (const int refused = OpenReports(ctx, cl, run.scriptPath, reports); refused != kExitOk) {
        return refused;
    }
    // A log that cannot be written lets the statement under way finish; an
    // interrupt cancels it. Either way no further statement starts.
    script::RunInterrupt interrupt;
    StdoutLog log(ctx.out, [&interrupt](int error) {
        interrupt.Request(std::string("the log could not be written to standard output: ") +
                              std::strerror(error),
                          false);
    });
    const platform::InterruptWatch watch(InterruptHandler(ctx, interrupt, reports), kExitStopped);
    // Holds the temporary data source until the run is over; says why it waits
    // or why no data source could be made ready.
    datasource::TempDataSourceRun registration([&ctx](const std::string& note) {
        std::fprintf(ctx.err, "nrvsqldivevi-cli: %s\n", note.c_str());
    });
    script::ScriptRunner runner(
        log, [&log] { log.Flush(); }, registration.AsResolver());
    runner.SetObserver(&reports);
    runner.SetInterrupt(&interrupt);
    TakeRunControl(cl, run);
    if (cl.warnings) {
        WarnBeforeRun(ctx, run);
    }
    const bool finished = runner.RunScript(run);
    if (!finished && runner.Summary().statementsRun == 0 && runner.Summary().inputError.empty() &&
        runner.Summary().stopReason.empty()) {
        ExplainNoConnection(ctx.err, run);
    }
    const bool logged = log.Flush();
    std::fputs(SummaryText(runner.Summary()).c_str(), ctx.err);
    if (!logged && runner.Summary().stopReason.empty()) {
        std::fprintf(ctx.err,
                     "nrvsqldivevi-cli: the log could not be written to standard output: %s\n",
                     std::strerror(log.Error()));
    }
    const int status = ExitStatus(finished, logged, runner.Summary());
    return reports.Finish(EndedWord(finished, runner.Summary(), interrupt), status,
                          cl.singleTransaction ? TransactionWord(runner.Summary().transaction)
                                               : nullptr);
}

int Run(const CliContext& ctx, const CommandLine& cl) {
    core::RunRequest run;
    const core::WipeOnExit wipe(run.password);
    // A connection string may hold a password of its own.
    const core::WipeOnExit wipeString(run.connectionString);
    if (!cl.dsn && !cl.access && !cl.server && !cl.connect) {
        if (!AnythingSaved(ctx)) {
            UsageError(ctx, "the dialog has saved no target to run: name one with --dsn, "
                            "--connect, --access or --server");
            return kExitUsage;
        }
        TakeSavedTarget(ctx, cl, run);
    } else if (const std::optional<int> status = TakeNamedTarget(ctx, cl, run)) {
        return *status;
    }
    run.variables = Variables(cl);
    return RunWithReports(ctx, cl, run);
}

} // namespace

int RunCli(const std::vector<std::string>& args, const CliContext& ctx) {
    const ParseResult parsed = ParseCommandLine(args);
    if (!parsed.options) {
        UsageError(ctx, parsed.error);
        return kExitUsage;
    }
    if (args.empty() && !AnythingSaved(ctx)) {
        // Nothing to run and nothing said: what the program takes. Standard
        // error is a text stream, which ends lines as the system does.
        std::fputs(UsageText().c_str(), ctx.err);
        return kExitUsage;
    }
    const CommandLine& cl = *parsed.options;
    try {
        switch (cl.mode) {
        case CommandLine::Mode::Help:
            WriteText(ctx.out, UsageText());
            return kExitOk;
        case CommandLine::Mode::Version:
            WriteText(ctx.out, "nrvsqldivevi-cli " NRV_VERSION "\n");
            return kExitOk;
        case CommandLine::Mode::Split:
            return Split(ctx, *cl.script, Variables(cl), cl.dialect);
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
