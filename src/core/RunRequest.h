// Everything one run needs: the script, the target and how to log on to it.
// The dialog, the command line and the engine process all hand a run on as
// this one value.
#pragma once

#include "core/DbType.h"

#include <cstdint>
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
    // The rules the script is read by; only the command line changes them.
    ScriptDialect dialect = ScriptDialect::Default;
};

} // namespace core
