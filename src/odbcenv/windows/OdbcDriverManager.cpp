/*
 * Gives empty results on Windows, save for the name of the user's file.
 */
#include "odbcenv/OdbcDriverManager.h"

#include <cstdlib>

namespace odbcenv {

std::filesystem::path PointDriverManagerAtUnpooledCopy(std::string& error) {
    error.clear();
    return {};
}

std::string UserOdbcFilePath() {
    const char* local = std::getenv("LOCALAPPDATA");
    // An empty variable counts as unset; otherwise the name would be \ODBC.INI.
    return local != nullptr && *local != '\0' ? std::string(local) + "\\ODBC.INI" : std::string();
}

std::string SystemOdbcFilePath() {
    return {};
}

std::string DriverOdbcFilePath() {
    return {};
}

} // namespace odbcenv
