// Turns the target of a run into an ODBC data source name. An existing data
// source is used as it is; an Access file or a SQL Server database gets the
// temporary user data source "SQLDiveviTempDSN", registered through the ODBC
// installer and left registered after the run.
#pragma once

#include "core/DbType.h"
#include "datasource/AttributeList.h"
#include "datasource/Installer.h"

#include <cstdint>
#include <string>

namespace datasource {

inline constexpr const char* TempDataSourceName = "SQLDiveviTempDSN";
// The same description serves Access and SQL Server registrations.
inline constexpr const char* TempDataSourceDescription =
    "Temporary Access DSN for Norvane Database Import From File";
inline constexpr const char* RemoveDescription = "Temp db registration";
inline constexpr const char* AccessDriverName = "Microsoft Access Driver (*.mdb)";
inline constexpr const char* SqlServerDriverName = "SQL Server";
inline constexpr const char* AccessFileType = "MS Access";

// The data source name for the target, or "" when none could be made ready.
// `databaseName` and `ntAuthentication` (non-zero: Windows authentication)
// matter only for SQL Server. Nothing is reported here: the run reports an
// empty name. The installer calls go to whatever file the installer is
// pointed at, with no lock: the programs register through
// TempDataSourceRun, which points it at a private copy under the file's lock.
std::string ResolveDataSource(core::DbType kind, const std::string& target,
                              const std::string& databaseName, std::int32_t ntAuthentication);

// Registers `name` for an Access or SQL Server target; false for any other
// kind, without an installer call. For SQL Server it makes three calls: add,
// remove, add; only the last decides. A list that does not fit its buffer
// makes no call at all.
bool RegisterTempDataSource(core::DbType kind, const std::string& target,
                            const std::string& databaseName, std::int32_t ntAuthentication,
                            const std::string& name, const std::string& description,
                            Installer& installer = Installer::System());

// Adds `name` over the Access file `path` (DSN, DESCRIPTION, DBQ, FIL).
bool AddAccessDataSource(const std::string& path, const std::string& name,
                         const std::string& description,
                         Installer& installer = Installer::System());

// Add and remove `name` with the SQL Server driver; both send the whole list.
bool AddSqlServerDataSource(const std::string& name, const std::string& description,
                            const std::string& server, const std::string& databaseName,
                            std::int32_t ntAuthentication,
                            Installer& installer = Installer::System());
bool RemoveSqlServerDataSource(const std::string& name, const std::string& description,
                               const std::string& server, const std::string& databaseName,
                               std::int32_t ntAuthentication,
                               Installer& installer = Installer::System());

// Writes DSN, DESCRIPTION, DBQ and FIL into `buffer`; false, with an empty
// list, when they do not fit.
bool BuildAccessAttributes(AttributeBuffer& buffer, const std::string& path,
                           const std::string& name, const std::string& description);

// Writes DSN, DESCRIPTION, SERVER, DATABASE and Trusted_Connection (Yes when
// `ntAuthentication` is non-zero) into `buffer`. False, with an empty list in
// the buffer, when the list does not fit: the registration is then refused
// rather than cut short.
bool BuildSqlServerAttributes(AttributeBuffer& buffer, const std::string& name,
                              const std::string& description, const std::string& server,
                              const std::string& databaseName, std::int32_t ntAuthentication);

} // namespace datasource
