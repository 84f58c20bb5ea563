// ConfigDSN, the setup routine that unixODBC's SQLConfigDataSource calls for
// the drivers registered with this library. It adds and removes user data
// sources through the installer's own profile functions, in the file the
// installer's current mode names (the user's for ODBC_ADD_DSN and
// ODBC_REMOVE_DSN), and never opens a window.
#include "setup/DriverFamily.h"
#include "setup/DsnAttributes.h"

#include <exception>
#include <odbcinst.h>
#include <string>

namespace setup {
namespace {

// The installer's BOOL results; its headers leave TRUE and FALSE undefined.
constexpr BOOL kDone = 1;
constexpr BOOL kRefused = 0;
constexpr std::size_t kLongestValue = 1000;

// The installer's error list is cleared by every installer call, so an error
// is posted last, right before ConfigDSN returns.
BOOL Refuse(DWORD code, const std::string& message) {
    SQLPostInstallerError(code, message.c_str());
    return kRefused;
}

// A keyword for a message: a control character in it would break the line.
std::string Printable(const std::string& keyword) {
    std::string text;
    for (char c : keyword) {
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return text;
}

std::string DriverSetting(const char* driver, const char* key) {
    char value[1024] = "";
    if (SQLGetPrivateProfileString(driver, key, "", value, sizeof value, "odbcinst.ini") < 0) {
        return std::string();
    }
    return value;
}

BOOL AddDataSource(const char* driver, const std::string& dsn, DsnAttributes attributes) {
    AddDriverKeys(FamilyOfLibrary(DriverSetting(driver, "Driver")), attributes,
                  LoginTimeoutFrom(DriverSetting(driver, "LoginTimeout")));
    attributes.Erase("DSN");
    // unixODBC copies a value into a field of 1,000 bytes with no room left
    // for its end when it is that long, and then reads past the field. A
    // shorter value that still makes its "key=value" line longer than the
    // file's 999 characters is cut when the file is read; the caller finds
    // that by reading the value back.
    for (const auto& [key, value] : attributes.Entries()) {
        if (key.size() >= kLongestValue) {
            return Refuse(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                          "a keyword is too long for the ODBC file (" + std::to_string(key.size()) +
                              " characters)");
        }
        if (value.size() >= kLongestValue) {
            return Refuse(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                          "the value of " + key + " is too long for the ODBC file (" +
                              std::to_string(value.size()) + " characters, fewer than " +
                              std::to_string(kLongestValue) + " fit)");
        }
    }
    // Replaces any section of that name, keys and all, with one that names
    // the driver.
    if (!SQLWriteDSNToIni(dsn.c_str(), driver)) {
        return kRefused;
    }
    for (const auto& [key, value] : attributes.Entries()) {
        if (!SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), "odbc.ini")) {
            // Half a data source would connect with the wrong settings.
            SQLRemoveDSNFromIni(dsn.c_str());
            return Refuse(ODBC_ERROR_REQUEST_FAILED,
                          "could not write " + key + " of the data source " + dsn + " to odbc.ini");
        }
    }
    return kDone;
}

BOOL Configure(WORD request, const char* driver, const char* attributeList) {
    if (request != ODBC_ADD_DSN && request != ODBC_REMOVE_DSN) {
        return Refuse(ODBC_ERROR_INVALID_REQUEST_TYPE,
                      "this setup routine only adds and removes data sources (request " +
                          std::to_string(request) + ")");
    }
    if (driver == nullptr || *driver == '\0') {
        return Refuse(ODBC_ERROR_INVALID_NAME, "no driver name given");
    }
    const DsnAttributes attributes = DsnAttributes::Parse(attributeList);
    if (const auto bad = attributes.BadKeyword()) {
        return Refuse(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                      "the attribute \"" + Printable(*bad) +
                          "\" is not a keyword=value pair a data source can hold");
    }
    // The value itself is not quoted back: it may be a secret.
    if (const auto bad = attributes.KeywordWithBadValue()) {
        return Refuse(ODBC_ERROR_INVALID_KEYWORD_VALUE,
                      "the value of " + *bad + " holds a line break or another control character");
    }
    const std::string dsn = attributes.Find("DSN").value_or(std::string());
    if (dsn.empty()) {
        return Refuse(ODBC_ERROR_INVALID_DSN, "no data source name (DSN=) given");
    }
    if (!SQLValidDSN(dsn.c_str())) {
        return Refuse(ODBC_ERROR_INVALID_DSN, "\"" + dsn + "\" is not a valid data source name");
    }
    if (request == ODBC_REMOVE_DSN) {
        return SQLRemoveDSNFromIni(dsn.c_str());
    }
    return AddDataSource(driver, dsn, attributes);
}

} // namespace
} // namespace setup

extern "C" __attribute__((visibility("default"))) BOOL INSTAPI ConfigDSN(HWND /*parent*/,
                                                                         WORD request,
                                                                         LPCSTR driver,
                                                                         LPCSTR attributes) {
    // Nothing may unwind into the installer, which is C.
    try {
        return setup::Configure(request, driver, attributes);
    } catch (const std::exception& e) {
        SQLPostInstallerError(ODBC_ERROR_GENERAL_ERR, e.what());
    } catch (...) {
        SQLPostInstallerError(ODBC_ERROR_GENERAL_ERR, "unexpected error in ConfigDSN");
    }
    return setup::kRefused;
}
