#include "cli/CommandLine.h"

namespace cli {

const char* UsageText() {
    return "usage: nrvsqldivevi-cli --dsn NAME SCRIPT     run SCRIPT on the ODBC data source NAME\n"
           "       nrvsqldivevi-cli --access FILE SCRIPT  run SCRIPT on the Access database FILE\n"
           "       nrvsqldivevi-cli --server NAME --database NAME [--user NAME [--password-stdin]] "
           "SCRIPT\n"
           "                                              run SCRIPT on a SQL Server database; "
           "with --user\n"
           "                                              the password is read from standard input "
           "or asked\n"
           "                                              at the terminal, otherwise NT "
           "authentication is used\n"
           "       nrvsqldivevi-cli [SCRIPT]              run the target saved by the dialog (and "
           "its saved\n"
           "                                              script unless SCRIPT is given); settings "
           "are not written\n"
           "       nrvsqldivevi-cli --split SCRIPT        show how SCRIPT is cut into statements "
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
           "SQLite's keeps it open until the script's COMMIT or ROLLBACK and rolls it back at "
           "the end\n"
           "of the run; PostgreSQL's commits it after the statement that follows the BEGIN. A "
           "connection\n"
           "lost during the run stops it as a connection that cannot be opened does.\n"
           "--json FILE writes one JSON object per statement to FILE as each ends (number, "
           "lines, text,\n"
           "outcome ok/failed/stopped, rows, seconds, errors) and a last one summing the run up:\n"
           "    nrvsqldivevi-cli --dsn MyDsn --json run.jsonl upgrade.sql; tail -1 run.jsonl\n"
           "--junit FILE writes a JUnit XML report when the run ends, one test case per "
           "statement, for\n"
           "CI servers (Jenkins, GitLab, GitHub) to show failing statements with their lines and "
           "errors:\n"
           "    nrvsqldivevi-cli --dsn MyDsn --junit report.xml upgrade.sql\n"
           "Both work with every target and the saved one; the log on standard output stays the "
           "same.\n"
           "The log goes to standard output, a summary to standard error. A log line that "
           "holds line\n"
           "feeds of its own goes out as several lines: each after its first begins with \"| \", "
           "and a\n"
           "log line that itself begins with \"|\" or \"\\\" gets a \"\\\" in front. "
           "SIGINT or SIGTERM cancels\n"
           "the statement under way and stops the run; a second one ends the program at once. "
           "Exit\n"
           "status: 0 the script ran to its end, 1 it ran to its end but statements failed, 2 "
           "the run\n"
           "stopped early (no connection, no script, an interrupt, a log that could not be "
           "written),\n"
           "64 usage.\n";
}

namespace {

// The field an option with a text value fills, or null for other arguments.
std::optional<std::string>* NamedOption(CommandLine& cl, const std::string& option) {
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
    if (option == "--user") {
        return &cl.user;
    }
    if (option == "--json") {
        return &cl.json;
    }
    if (option == "--junit") {
        return &cl.junit;
    }
    return nullptr;
}

// The reader --dialect names; false for an unknown name.
bool TakeDialect(const std::string& name, core::ScriptDialect& dialect) {
    if (name == "postgresql") {
        dialect = core::ScriptDialect::PostgreSql;
    } else if (name == "default") {
        dialect = core::ScriptDialect::Default;
    } else {
        return false;
    }
    return true;
}

// --check, --warnings and --dialect NAME at args[i]: 1 when taken (i then
// stands on its last argument), 0 for another argument, -1 for a dialect
// that is none.
int TakeReadingOption(CommandLine& cl, const std::vector<std::string>& args, std::size_t& i) {
    const std::string& a = args[i];
    if (a == "--check") {
        cl.mode = CommandLine::Mode::Check;
    } else if (a == "--warnings") {
        cl.warnings = true;
    } else if (a == "--dialect") {
        if (i + 1 >= args.size() || !TakeDialect(args[i + 1], cl.dialect)) {
            return -1;
        }
        ++i;
    } else {
        return 0;
    }
    return 1;
}

} // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            cl.mode = CommandLine::Mode::Help;
            return {cl, {}};
        } else if (a == "--version") {
            cl.mode = CommandLine::Mode::Version;
            return {cl, {}};
        } else if (a == "--split") {
            cl.mode = CommandLine::Mode::Split;
        } else if (const int taken = TakeReadingOption(cl, args, i)) {
            if (taken < 0) {
                return {std::nullopt, "--dialect takes postgresql (or default)"};
            }
        } else if (std::optional<std::string>* field = NamedOption(cl, a)) {
            if (i + 1 >= args.size()) {
                return {std::nullopt, a + " needs a value"};
            }
            *field = args[++i];
        } else if (a == "--password-stdin") {
            cl.passwordStdin = true;
        } else if (a == "--session") {
            cl.session = true;
        } else if (a.starts_with("--password")) {
            return {std::nullopt,
                    "a password is never taken from the command line: give --password-stdin, "
                    "or let the program ask at the terminal"};
        } else if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return {std::nullopt, "unknown option " + a};
        } else {
            positional.push_back(a);
        }
    }
    const int targets =
        int(cl.dsn.has_value()) + int(cl.access.has_value()) + int(cl.server.has_value());
    // With no target named, the saved target runs, and so does the saved
    // script unless one is given.
    const bool scriptOptional = cl.mode == CommandLine::Mode::Run && targets == 0;
    if (positional.size() > 1) {
        return {std::nullopt, "more than one script file given"};
    }
    if (positional.empty() && !scriptOptional) {
        return {std::nullopt, "no script file given"};
    }
    if (!positional.empty()) {
        cl.script = positional[0];
    }
    const bool readsOnly =
        cl.mode == CommandLine::Mode::Split || cl.mode == CommandLine::Mode::Check;
    if (readsOnly && (targets > 0 || cl.database || cl.user || cl.passwordStdin || cl.session ||
                      cl.json || cl.junit || cl.warnings)) {
        return {std::nullopt,
                std::string(cl.mode == CommandLine::Mode::Split ? "--split" : "--check") +
                    " connects to nothing; it takes no target and no run option"};
    }
    if (targets > 1) {
        return {std::nullopt, "give one target: --dsn, --access or --server"};
    }
    if (cl.server.has_value() != cl.database.has_value()) {
        return {std::nullopt, "--server and --database go together"};
    }
    if (cl.user && !cl.server) {
        return {std::nullopt, "--user is for a SQL Server target (--server)"};
    }
    if (cl.passwordStdin && !cl.user) {
        return {std::nullopt, "--password-stdin goes with --user"};
    }
    return {cl, {}};
}

} // namespace cli
