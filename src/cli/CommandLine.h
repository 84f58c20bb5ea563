// The options of nrvsqldivevi-cli.
#pragma once

#include "core/RunRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct CommandLine {
    enum class Mode { Run, Split, Check, Help, Version };
    Mode mode = Mode::Run;
    // Empty when none was given: a run of the saved target then takes the
    // saved script as well.
    std::optional<std::string> script;
    // Set when a target was named on the command line; otherwise the saved
    // target is run.
    std::optional<std::string> dsn;
    // An Access database file, or a SQL Server and database, reached through
    // the temporary data source.
    std::optional<std::string> access;
    std::optional<std::string> server;
    std::optional<std::string> database;
    // An ODBC connection string: every connection is made with it, and no
    // data source is used or registered.
    std::optional<std::string> connect;
    // SQL Server authentication as this user; without one, NT authentication.
    // With --dsn or --connect the user name and password go to every
    // connection. The password is never an argument: it is one line of
    // standard input (passwordStdin) or asked at the terminal.
    std::optional<std::string> user;
    bool passwordStdin = false;
    // Every statement through one connection held for the whole run.
    bool session = false;
    // Reports of the run beside the log: JSON lines, and JUnit XML.
    std::optional<std::string> json;
    std::optional<std::string> junit;
    // --define NAME=VALUE, in the order given: $(NAME) in a statement is
    // replaced by VALUE.
    std::vector<std::pair<std::string, std::string>> defines;
    // No statement starts after the first that fails (exit status 3).
    bool stopOnError = false;
    // The run as one transaction on one session, committed at a clean end
    // and rolled back otherwise; implies session and stopOnError.
    bool singleTransaction = false;
    // The query time-out of every statement in seconds, 0 for none; unset,
    // 180 for a statement that reads no rows and none for a listing.
    std::optional<std::uint32_t> statementTimeout;
    // --statement-timeout as given, checked into statementTimeout.
    std::optional<std::string> statementTimeoutText;
    // How the script is cut into statements (--dialect), for a run, --split
    // and --check alike.
    core::ScriptDialect dialect = core::ScriptDialect::Default;
    // A run first checks the script and prints what it found on standard
    // error (--warnings).
    bool warnings = false;
    // --dialect as given, checked into dialect.
    std::optional<std::string> dialectText;
};

struct ParseResult {
    std::optional<CommandLine> options;
    std::string error; // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The --help text, with "\n" line ends.
std::string UsageText();

} // namespace cli
