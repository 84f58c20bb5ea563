// The options of nrvsqldivevi-cli.
#pragma once

#include "core/RunRequest.h"

#include <optional>
#include <string>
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
    // SQL Server authentication as this user; without one, NT authentication.
    // The password is never an argument: it is one line of standard input
    // (passwordStdin) or asked at the terminal.
    std::optional<std::string> user;
    bool passwordStdin = false;
    // Every statement through one connection held for the whole run.
    bool session = false;
    // Reports of the run beside the log: JSON lines, and JUnit XML.
    std::optional<std::string> json;
    std::optional<std::string> junit;
    // How the script is cut into statements (--dialect), for a run, --split
    // and --check alike.
    core::ScriptDialect dialect = core::ScriptDialect::Default;
    // A run first checks the script and prints what it found on standard
    // error (--warnings).
    bool warnings = false;
};

struct ParseResult {
    std::optional<CommandLine> options;
    std::string error; // set when options is empty
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

const char* UsageText();

} // namespace cli
