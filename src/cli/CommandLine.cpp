/*
 * Turns the program's arguments into a CommandLine or a one-line error text, and builds the help
 * text. ParseCommandLine goes through the arguments once, passing options to TakeOption, which
 * finds the field to fill through FlagOption or NamedOption, and gathering the rest as script
 * names. Checks that depend on several options wait until the loop is over, so the order in which
 * options are given does not matter to them: CheckTogether runs first, then CheckRunControl, which
 * also converts the values kept as text and adds what one option implies. The helpers that return
 * a string report success with an empty one.
 */
#include "cli/CommandLine.h"

#include "platform/StandardStreams.h"
#include "script/ScriptVariables.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace cli {

namespace {

// The forms of the command line.
constexpr const char* kForms =
    "usage: nrvsqldivevi-cli --dsn NAME [--user NAME [--password-stdin]] SCRIPT\n"
    "                                              run SCRIPT on the ODBC data source NAME\n"
    "       nrvsqldivevi-cli --connect STRING [--user NAME [--password-stdin]] SCRIPT\n"
    "                                              run SCRIPT through the ODBC connection "
    "string\n"
    "                                              STRING, such as "
    "'DRIVER={...};SERVER=...;DATABASE=...';\n"
    "                                              no data source is used or registered\n"
    "       nrvsqldivevi-cli --access FILE SCRIPT  run SCRIPT on the Access database FILE\n"
    "       nrvsqldivevi-cli --server NAME --database NAME [--user NAME [--password-stdin]] "
    "SCRIPT\n"
    "                                              run SCRIPT on a SQL Server database, "
    "without\n"
    "                                              --user with NT authentication\n"
    "       nrvsqldivevi-cli [SCRIPT]              run the target saved by the dialog (and "
    "its saved\n"
    "                                              script unless SCRIPT is given); settings "
    "are not written\n"
    "       nrvsqldivevi-cli [--define NAME=VALUE]... --split SCRIPT\n"
    "                                              show how SCRIPT is cut into statements "
    "(JSON lines)\n"
    "       nrvsqldivevi-cli --check SCRIPT        connect to nothing; warn of each line "
    "that will not\n"
    "                                              run as it reads (SCRIPT:LINE: "
    "warning: ...), exit 1 if any\n"
    "       nrvsqldivevi-cli --help | --version\n"
    "--dialect postgresql cuts the script as psql does (a \";\" outside quotes, comments "
    "and\n"
    "dollar quotes ends a statement anywhere in a line) for a run, --split and --check; "
    "--warnings\n"
    "makes a run print the findings of --check on standard error before its first "
    "statement.\n"
    "Run options, for every form that runs a script: --session, --stop-on-error,\n"
    "--single-transaction, --statement-timeout SECONDS, --json FILE, --junit FILE.\n";

// How scripts, values, passwords and variables are given.
constexpr const char* kConventions =
    "SCRIPT \"-\" reads the script from standard input. A value may follow its option as "
    "the next\n"
    "argument or after \"=\" (--dsn=NAME). With --user the password is one line of "
    "standard input\n"
    "(--password-stdin) or asked at the terminal without echo, never an argument; it goes "
    "to every\n"
    "connection (with --connect as UID and PWD, braced), so none need stand in odbc.ini. "
    "Messages\n"
    "that repeat a connection string leave out its PWD and PASSWORD values.\n"
    "--define NAME=VALUE, as often as needed, replaces every $(NAME) in a statement, in "
    "quoted text\n"
    "too, before the statement is shown and run; NAME is letters, digits and _, in any "
    "case. \"$$\"\n"
    "and a \"$(\" that does not close stay as they are. A statement that names a variable "
    "not\n"
    "defined stops the run before it is sent. Without --define nothing is replaced; "
    "--split with\n"
    "the same --defines shows the replaced text. The log shows what ran: pass no password "
    "or\n"
    "other secret this way.\n";

// A connection per statement, or one session.
constexpr const char* kSession =
    "Every statement runs on a connection of its own, so nothing of one is left for the "
    "next.\n"
    "--session runs them all through one connection held for the whole run, in "
    "auto-commit mode,\n"
    "which is far faster for many small statements; then what a statement leaves in the "
    "session\n"
    "carries over to the next: temporary tables and session settings (SET ...). A "
    "transaction\n"
    "the script begins itself (BEGIN) lasts as far as the driver lets it in auto-commit "
    "mode:\n"
    "the SQLite and PostgreSQL drivers keep it open until the script's COMMIT or "
    "ROLLBACK and\n"
    "roll it back at the end of the run. A connection\n"
    "lost during the run stops it as a connection that cannot be opened does.\n";

// Stopping at a failure, one transaction, and how long a statement may run.
constexpr const char* kRunControl =
    "--stop-on-error starts no statement after the first that fails: the log ends with "
    "\"Run stopped:\n"
    "statement N (line L) failed\" and the exit status is 3.\n"
    "--single-transaction runs the whole script as one transaction on one connection (it "
    "implies\n"
    "--session and --stop-on-error): auto-commit is off; a script that ran to its end "
    "without a\n"
    "failure is committed (\"Committed\"); a failure (exit status 3), an interrupt, a log "
    "that\n"
    "cannot be written, a script changed under the run or a statement over the limit (exit "
    "status\n"
    "2) rolls it back (\"Rolled back: nothing of this run was committed\"). A commit that "
    "fails\n"
    "is an error of its own (exit status 2). A driver that cannot do transactions "
    "(mdbtools) is\n"
    "refused before any statement runs. The guarantee holds only while the script leaves "
    "the\n"
    "transaction alone: its own COMMIT or ROLLBACK ends it there (on SQLite what follows "
    "then\n"
    "runs in auto-commit mode), a BEGIN fails on SQLite and is only warned about on "
    "PostgreSQL,\n"
    "and a statement that a database commits by itself or runs only outside a transaction "
    "breaks\n"
    "it (see the manual page).\n"
    "--statement-timeout SECONDS cancels any statement, listings included, that runs "
    "longer (0 for\n"
    "no limit). Without it a statement that reads no rows is cancelled after 180 seconds "
    "and a\n"
    "listing (a statement with \"SELECT \") has no limit.\n";

// The reports beside the log.
constexpr const char* kReports =
    "--json FILE writes one JSON object per statement to FILE as each ends (number, "
    "lines, text,\n"
    "outcome ok/failed/stopped, rows, seconds, errors) and a last one summing the run up "
    "(ended:\n"
    "finished, stopped, stopped_on_error or cancelled; exit_status; with "
    "--single-transaction also\n"
    "transaction: committed, rolled_back, not_committed, unknown or none):\n"
    "    nrvsqldivevi-cli --dsn MyDsn --json run.jsonl upgrade.sql; tail -1 run.jsonl\n"
    "--junit FILE writes a JUnit XML report when the run ends, one test case per "
    "statement, for\n"
    "CI servers (Jenkins, GitLab, GitHub) to show failing statements with their lines and "
    "errors:\n"
    "    nrvsqldivevi-cli --dsn MyDsn --junit report.xml upgrade.sql\n"
    "Both work with every target and the saved one; the log on standard output stays the "
    "same.\n";

// Where the log and summary go, interrupts and exit statuses.
constexpr const char* kOutputAndStatus =
    "The log goes to standard output, a summary to standard error. A log line that "
    "holds line\n"
    "feeds of its own goes out as several lines: each after its first begins with \"| \", "
    "and a\n"
    "log line that itself begins with \"|\" or \"\\\" gets a \"\\\" in front. "
    "@INTERRUPT@ cancels\n"
    "the statement under way and stops the run; a second one ends the program at once. "
    "Exit\n"
    "status: 0 the script ran to its end, 1 it ran to its end but statements failed, 2 "
    "the run\n"
    "stopped early (no connection, no script, a variable not defined, an interrupt, a log "
    "that\n"
    "could not be written, a commit that failed), 3 the run stopped at a failed statement\n"
    "(--stop-on-error or --single-transaction), 64 usage (and no arguments when the dialog "
    "never\n"
    "saved a target).\n";

} // namespace

// The help text in one piece, with "\n" line ends; the caller chooses the stream and, for a binary
// one, converts the line ends.
std::string UsageText() {
    // The first piece has to become a std::string, since two const char pointers cannot be added;
    // the other sections are then appended in reading order.
    std::string text =
        std::string(kForms) + kConventions + kSession + kRunControl + kReports + kOutputAndStatus;
    const std::string marker = "@INTERRUPT@";
    // Only the first marker is replaced, and replace() throws std::out_of_range if find() returns
    // npos. The marker must therefore stand once in the sections, spelled the same and not split
    // by a line feed.
    text.replace(text.find(marker), marker.size(), platform::kInterruptNames);
    return text;
}

namespace {

// The field an option with a text value fills, or null for other arguments.
std::optional<std::string>* NamedOption(CommandLine& cl, const std::string& option) {
    // The pointer returned leads into `cl`, so it is good only as long as that object stays where
    // it is. "--define" has no entry here because it adds to a list instead of filling one field;
    // TakeOption handles it by name.
    if (option == "--dsn") {
        return &cl.dsn;
    }
    if (option == "--access") {
        return &cl.access;
    }
    if (option == "--server") {
        return &cl.server;
    }
    if (option == "--database") {
        return &cl.database;
    }
    if (option == "--connect") {
        return &cl.connect;
    }
    if (option == "--user") {
        return &cl.user;
    }
    if (option == "--json") {
        return &cl.json;
    }
    if (option == "--junit") {
        return &cl.junit;
    }
    // This value and the one of --dialect are stored as text and converted in CheckRunControl
    // after the loop. When the option is repeated, only the last text is converted.
    if (option == "--statement-timeout") {
        return &cl.statementTimeoutText;
    }
    if (option == "--dialect") {
        return &cl.dialectText;
    }
    return nullptr;
}

// The field an option without a value sets, or null for other arguments.
bool* FlagOption(CommandLine& cl, const std::string& option) {
    // Looked up before NamedOption, so a name found here never takes the next argument as its
    // value.
    if (option == "--password-stdin") {
        return &cl.passwordStdin;
    }
    if (option == "--session") {
        return &cl.session;
    }
    if (option == "--warnings") {
        return &cl.warnings;
    }
    if (option == "--stop-on-error") {
        return &cl.stopOnError;
    }
    if (option == "--single-transaction") {
        return &cl.singleTransaction;
    }
    return nullptr;
}

// "--define NAME=VALUE" into the list; an error text when it is not that.
std::string TakeDefine(CommandLine& cl, const std::string& definition) {
    // The first "=" divides name from value, so the value may hold more of them: "A=b=c" defines A
    // as "b=c". "A=" defines A as empty text.
    const auto eq = definition.find('=');
    const std::string name = definition.substr(0, eq);
    // Without an "=" the name is the whole definition, as substr(0, npos) gives it. This case must
    // be refused before the value is cut out below, because npos + 1 wraps to 0 and would make the
    // whole text the value too.
    if (eq == std::string::npos || !script::IsVariableName(name)) {
        return "--define takes NAME=VALUE, NAME being letters, digits and _, not \"" + definition +
               "\"";
    }
    // A name defined twice is kept twice, in command-line order. The code that builds the map of
    // variables relies on that order to let the last definition hold.
    cl.defines.emplace_back(name, definition.substr(eq + 1));
    return {};
}

// One option with its value, taken from `args` at `i` ("--name value") or
// from the argument itself ("--name=value"); an error text when it fails.
std::string TakeOption(CommandLine& cl, const std::vector<std::string>& args, std::size_t& i) {
    const std::string& a = args[i];
    // Only the first "=" counts, so a value with its own equals signs arrives whole:
    // "--connect=DSN=x;UID=y" gives the name "--connect" and the value "DSN=x;UID=y".
    const auto eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const bool inlineValue = eq != std::string::npos;
    // The bare forms of these four are handled in ParseCommandLine, so they get here only with
    // something attached, as in "--split=file".
    if (name == "--split" || name == "--check" || name == "--help" || name == "--version") {
        return name + " takes no value";
    }
    if (bool* flag = FlagOption(cl, name)) {
        // "--session=no" is refused rather than read as true or false; a flag can only be switched
        // on.
        if (inlineValue) {
            return name + " takes no value";
        }
        *flag = true;
        return {};
    }
    std::optional<std::string>* field = NamedOption(cl, name);
    // A null field is expected for --define, which is passed on further down; with any other name
    // it means the option is unknown.
    if (field == nullptr && name != "--define") {
        // Both messages use the name up to the "=", so a password typed as "--password=..." is not
        // repeated in the error text.
        return name.starts_with("--password")
                   ? "a password is never taken from the command line: give --password-stdin, "
                     "or let the program ask at the terminal"
                   : "unknown option " + name;
    }
    // An inline value may be empty ("--dsn=" sets an empty name); only the two-argument form can
    // lack its value. This test also keeps the args[++i] below within the vector.
    if (!inlineValue && i + 1 >= args.size()) {
        return name + " needs a value";
    }
    // Moving `i` on here changes the caller's loop index, so the value is not read again as an
    // option or a script. It is taken whatever it looks like: "--dsn --session" names a data
    // source "--session".
    const std::string value = inlineValue ? a.substr(eq + 1) : args[++i];
    if (field == nullptr) {
        return TakeDefine(cl, value);
    }
    *field = value;
    return {};
}

// What is wrong with the options taken together; empty when nothing is.
std::string CheckTogether(const CommandLine& cl, int targets) {
    const bool readsOnly =
        cl.mode == CommandLine::Mode::Split || cl.mode == CommandLine::Mode::Check;
    // --database is tested by itself because it is not counted in `targets`. --define and
    // --dialect are let through, and the run options missing from this list are refused in
    // CheckRunControl.
    if (readsOnly && (targets > 0 || cl.database || cl.user || cl.passwordStdin || cl.session ||
                      cl.json || cl.junit || cl.warnings)) {
        return std::string(cl.mode == CommandLine::Mode::Split ? "--split" : "--check") +
               " connects to nothing; it takes no target and no run option";
    }
    if (targets > 1) {
        return "give one target: --dsn, --connect, --access or --server";
    }
    // True when just one of the two was given. It also catches --database beside another kind of
    // target, as in "--dsn X --database Y", where no server is set.
    if (cl.server.has_value() != cl.database.has_value()) {
        return "--server and --database go together";
    }
    // This leaves out --access and the saved target, neither of which takes a user name from the
    // command line.
    if (cl.user && !cl.server && !cl.dsn && !cl.connect) {
        return "--user goes with --server, --dsn or --connect";
    }
    if (cl.passwordStdin && !cl.user) {
        return "--password-stdin goes with --user";
    }
    return {};
}

// The reader --dialect names: true when `name` is one.
bool TakeDialect(const std::string& name, core::ScriptDialect& dialect) {
    // The names are compared exactly, in lower case. For an unknown name `dialect` keeps the value
    // it had.
    if (name == "postgresql") {
        dialect = core::ScriptDialect::PostgreSql;
    } else if (name == "default") {
        dialect = core::ScriptDialect::Default;
    } else {
        return false;
    }
    return true;
}

// Whole seconds, 0 to 2^31 - 1 (what every driver's time-out can hold).
std::optional<std::uint32_t> ParseSeconds(const std::string& text) {
    std::uint32_t seconds = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, seconds);
    // from_chars takes no blanks and no sign for an unsigned number, so " 5", "+5" and "-5" fail.
    // "5s" stops before the end, 4294967296 overflows and sets `ec`, and 3000000000 fits 32 bits
    // but is over the limit.
    if (text.empty() || ec != std::errc() || at != end || seconds > 2147483647U) {
        return std::nullopt;
    }
    return seconds;
}

// The options that say how a run goes on after a failure, and how long a
// statement may take.
std::string CheckRunControl(CommandLine& cl) {
    if (cl.dialectText && !TakeDialect(*cl.dialectText, cl.dialect)) {
        return "--dialect takes postgresql (or default), not \"" + *cl.dialectText + "\"";
    }
    if (cl.statementTimeoutText) {
        cl.statementTimeout = ParseSeconds(*cl.statementTimeoutText);
        // Tests whether a number was read, not whether it is zero: "0" gives an optional holding
        // 0, which stays distinct from the option not being given.
        if (!cl.statementTimeout) {
            return "--statement-timeout takes whole seconds (0 for none), not \"" +
                   *cl.statementTimeoutText + "\"";
        }
    }
    // The time-out is tested in its converted form, so this has to come after the conversion
    // above. A malformed time-out is reported first, even with --split or --check.
    if ((cl.mode == CommandLine::Mode::Split || cl.mode == CommandLine::Mode::Check) &&
        (cl.stopOnError || cl.singleTransaction || cl.statementTimeout)) {
        return "--split and --check run nothing; --stop-on-error, --single-transaction and "
               "--statement-timeout are for a run";
    }
    // Applied last, so that the checks see only what was typed. Had `session` been set before
    // CheckTogether, --split with --single-transaction would be refused there with the more
    // general message.
    if (cl.singleTransaction) {
        cl.session = true;
        cl.stopOnError = true;
    }
    return {};
}

} // namespace

// The result holds either the options and an empty error, or no options and the reason. Parsing
// stops at the first mistake.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns at once, without asking for a script or looking at later arguments: "--help
        // --bogus" shows the help, while "--bogus --help" fails on the first argument.
        if (a == "--help" || a == "-h") {
            cl.mode = CommandLine::Mode::Help;
            return {cl, {}};
        } else if (a == "--version") {
            cl.mode = CommandLine::Mode::Version;
            return {cl, {}};
        } else if (a == "--split") {
            // --split and --check write the same field, so the later one holds when both are
            // given.
            cl.mode = CommandLine::Mode::Split;
        } else if (a == "--check") {
            cl.mode = CommandLine::Mode::Check;
        } else if (a == "--") {
            // Everything after "--" is a script name, even when it begins with "-". The + 1 skips
            // the "--" itself; when that is the last argument the range is empty.
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            // "-" alone is a script: standard input.
            std::string error = TakeOption(cl, args, i);
            if (!error.empty()) {
                return {std::nullopt, error};
            }
        } else {
            // A lone "-" and an empty argument both end up here, as the option branch needs at
            // least two characters.
            positional.push_back(a);
        }
    }
    // Counts the kinds of target, not how often each was given: "--dsn A --dsn B" is one target,
    // and B replaces A.
    const int targets = int(cl.dsn.has_value()) + int(cl.access.has_value()) +
                        int(cl.server.has_value()) + int(cl.connect.has_value());
    // With no target named, the saved target runs, and so does the saved
    // script unless one is given.
    const bool scriptOptional = cl.mode == CommandLine::Mode::Run && targets == 0;
    // The number of scripts is settled before the options are compared, so a missing script is
    // reported ahead of options that do not fit together.
    if (positional.size() > 1) {
        return {std::nullopt, "more than one script file given"};
    }
    if (positional.empty() && !scriptOptional) {
        return {std::nullopt, "no script file given"};
    }
    // With no script given, `script` stays unset, and a run of the saved target falls back on the
    // saved script.
    if (!positional.empty()) {
        cl.script = positional[0];
    }
    std::string error = CheckTogether(cl, targets);
    // CheckRunControl changes `cl`, so it runs only on options that already fit together, and the
    // first error found is the one reported.
    if (error.empty()) {
        error = CheckRunControl(cl);
    }
    if (!error.empty()) {
        return {std::nullopt, error};
    }
    return {cl, {}};
}

} // namespace cli
