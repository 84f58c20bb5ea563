// What differs between the ODBC driver managers of the systems: unixODBC on
// Linux keeps its configuration in text files that a process may point
// elsewhere; the Windows driver manager keeps it in the registry.
#pragma once

#include <filesystem>
#include <string>

namespace odbcenv {

// When the machine's driver configuration turns connection pooling on, points
// this process's driver manager at a private copy of it with pooling off and
// gives that copy's folder (the caller removes it); empty when nothing needs
// doing, which on Windows is always (the standard switch is enough there).
// Empty as well, with `error` saying why, when pooling is on and the copy
// could not be made. Copies left by processes that have gone are removed.
// Must run before the process's first ODBC environment exists.
std::filesystem::path PointDriverManagerAtUnpooledCopy(std::string& error);

// The user's ODBC data source file, resolved as the installer resolves it.
// On Windows, where user data sources live in the registry, a name in the
// user's local application folder stands for them. Empty when there is none.
std::string UserOdbcFilePath();

// The machine's data source file and driver file, as the driver manager
// resolves them ($ODBCSYSINI and $ODBCINSTINI count). Empty on Windows, where
// both live in the registry.
std::string SystemOdbcFilePath();
std::string DriverOdbcFilePath();

} // namespace odbcenv
