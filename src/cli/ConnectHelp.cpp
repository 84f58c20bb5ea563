/*
 * Explains a failed connection by asking the driver manager about the one name the run depends on,
 * and stays silent when that name is known. The kind of target decides what is looked up: a data
 * source name, or the driver that a temporary data source needs. Both helpers then word the advice
 * by whether odbcenv reports a configuration file path.
 */
#include "cli/ConnectHelp.h"

#include "datasource/TempDataSource.h"
#include "easyodbc/Catalogue.h"
#include "odbcenv/OdbcDriverManager.h"

#include <string>

namespace cli {
namespace {

void UnknownDataSource(std::FILE* err, const std::string& name) {
    const std::string systemFile = odbcenv::SystemOdbcFilePath();
    // An empty path means there is no file to point at, so the message names the Windows
    // administrator tool instead of the unixODBC files.
    if (systemFile.empty()) {
        std::fprintf(err,
                     "nrvsqldivevi-cli: the ODBC driver manager knows no data source named "
                     "\"%s\"; the ODBC Data Source Administrator (odbcad32.exe) lists those it "
                     "knows\n",
                     name.c_str());
        return;
    }
    std::fprintf(err,
                 "nrvsqldivevi-cli: unixODBC knows no data source named \"%s\": it looked in the "
                 "user file %s and the system file %s; \"odbcinst -q -s\" lists the names it "
                 "knows\n",
                 name.c_str(), odbcenv::UserOdbcFilePath().c_str(), systemFile.c_str());
}

void UnregisteredDriver(std::FILE* err, const char* driver) {
    const std::string driverFile = odbcenv::DriverOdbcFilePath();
    if (driverFile.empty()) {
        std::fprintf(err,
                     "nrvsqldivevi-cli: no ODBC driver is installed under the name \"%s\", "
                     "which the run needs\n",
                     driver);
        return;
    }
    // The register command is passed as an argument, not joined to the format, so a percent sign
    // in it prints as it stands.
    std::fprintf(err,
                 "nrvsqldivevi-cli: the ODBC driver name \"%s\" is not registered in %s; "
                 "register it with: %s\n",
                 driver, driverFile.c_str(), NRV_REGISTER_COMMAND);
}

} // namespace

void ExplainNoConnection(std::FILE* err, const core::RunRequest& run) {
    switch (run.kind) {
    case core::DbType::Dsn:
        // This test comes first because the target then holds display text, not a name that could
        // be looked up.
        if (!run.connectionString.empty()) {
            // The target text is the string without its passwords.
            std::fprintf(err,
                         "nrvsqldivevi-cli: no connection could be made with the connection "
                         "string %s\n",
                         run.target.c_str());
        } else if (!easyodbc::IsDataSourceKnown(run.target)) {
            UnknownDataSource(err, run.target);
        }
        // A known name prints nothing: the cause lies elsewhere, and advice on registering would
        // mislead.
        return;
    case core::DbType::Access:
        if (!easyodbc::IsDriverKnown(datasource::AccessDriverName)) {
            UnregisteredDriver(err, datasource::AccessDriverName);
        }
        return;
    case core::DbType::SqlServer:
        if (!easyodbc::IsDriverKnown(datasource::SqlServerDriverName)) {
            UnregisteredDriver(err, datasource::SqlServerDriverName);
        }
        return;
    case core::DbType::None:
        return;
    }
}

} // namespace cli
