// Everything one run needs: the script, the target and how to log on to it.
// The dialog, the command line and the engine process all hand a run on as
// this one value.
#pragma once

#include "core/DbType.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace core {

// How a script is cut into statements: the program's own line-based format,
// or as PostgreSQL's psql cuts a script (asked for on the command line).
enum class ScriptDialect { Default, PostgreSql };

struct RunRequest {
    DbType kind = DbType::None;
    // The Access file, the data source name or the SQL Server name, by kind.
    std::string target;
    // The SQL Server database; unused for the other kinds.
    std::string database;
    // The kind whose connections carry the user name and password; the
    // programs always pass SqlServer.
    DbType credentialKind = DbType::SqlServer;
    std::string user;
    std::string password;
    // The "Use NT Authorisation" setting: non-zero asks the SQL Server data
    // source for Windows authentication.
    std::int32_t authType = 1;
    std::string scriptPath;
    // Every statement through the run's one connection, held open from the
    // first statement to the last, instead of a connection of its own. What a
    // statement leaves in the session (temporary tables, settings, a
    // transaction it began) is then there for the next. Only the command
    // line asks for it (--session); the dialog never does.
    bool oneSession = false;

    // Set by the command line's --connect: every connection of the run, the
    // control connection included, is made with this ODBC connection string
    // instead of a data source name, and nothing is registered (kind is Dsn;
    // target then only describes the run). The user name and password are
    // added to it as UID and PWD when a user name is given.
    std::string connectionString{};
    // The user name and password go to the connections whatever the kind,
    // not only to SQL Server's: the command line's --user with --dsn or
    // --connect.
    bool credentialsForEveryKind = false;
    // When not empty, every $(NAME) in a statement whose NAME is a key here
    // is replaced by its value before the statement is echoed and run. Keys
    // are in capitals: names match whatever their case.
    std::map<std::string, std::string> variables{};
    // No statement starts after the first one that fails; the run ends
    // there. Only the command line asks for it (--stop-on-error).
    bool stopOnError = false;
    // The whole run as one transaction on its one session: committed when
    // the script ran to its end without a failure, rolled back on every
    // other way out. Implies oneSession and stopOnError (--single-transaction).
    bool singleTransaction = false;
    // The query time-out of every statement, in seconds (0: none). Unset,
    // a statement that reads no rows may run for 180 seconds and a listing
    // has no limit (--statement-timeout).
    std::optional<std::uint32_t> statementTimeout = std::nullopt;
    // The rules the script is read by; only the command line changes them.
    ScriptDialect dialect = ScriptDialect::Default;
};

} // namespace core
