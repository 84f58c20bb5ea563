#include "datasource/Installer.h"

#include "odbcenv/OdbcDriverManager.h"
#include "odbcenv/OdbcInstaller.h"
#include "platform/SignalHold.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace datasource {
namespace {

static_assert(Installer::kAddDsn == ODBC_ADD_DSN && Installer::kRemoveDsn == ODBC_REMOVE_DSN);

// Longer than any attribute list, so a value read back is never cut by this
// buffer, only by the file.
constexpr int kValueBufferSize = 8192;

// Reads the user's file alone, whatever mode the installer was left in.
class UserMode {
public:
    UserMode() {
        if (!SQLGetConfigMode(&before_)) {
            before_ = ODBC_BOTH_DSN;
        }
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    ~UserMode() { SQLSetConfigMode(before_); }
    UserMode(const UserMode&) = delete;
    UserMode& operator=(const UserMode&) = delete;

private:
    UWORD before_ = ODBC_BOTH_DSN;
};

} // namespace

Installer& Installer::System() {
    // Stateless: every call goes straight to the installer library.
    static Installer installer;
    return installer;
}

bool Installer::ConfigDataSource(std::uint16_t request, const char* driver,
                                 const char* attributes) {
    const platform::SignalHold hold;
    return SQLConfigDataSource(nullptr, request, driver, attributes) != 0;
}

std::string Installer::LastError() {
    DWORD code = 0;
    std::array<char, SQL_MAX_MESSAGE_LENGTH + 1> message{};
    WORD length = 0;
    const RETCODE rc =
        SQLInstallerError(1, &code, message.data(), static_cast<WORD>(message.size()), &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        return std::string();
    }
    return message.data();
}

Installer::Keys Installer::ReadUserDataSource(const std::string& name) {
    const UserMode mode;
    std::vector<char> buffer(kValueBufferSize);
    // Without a key the installer lists the section's keys, each ended by a NUL.
    const int listed = SQLGetPrivateProfileString(name.c_str(), nullptr, "", buffer.data(),
                                                  kValueBufferSize, "odbc.ini");
    std::vector<std::string> names;
    for (int at = 0; listed > 0 && at < listed && buffer[at] != '\0';) {
        names.emplace_back(buffer.data() + at);
        at += static_cast<int>(names.back().size()) + 1;
    }
    Keys keys;
    for (const std::string& key : names) {
        std::fill(buffer.begin(), buffer.end(), '\0');
        SQLGetPrivateProfileString(name.c_str(), key.c_str(), "", buffer.data(), kValueBufferSize,
                                   "odbc.ini");
        keys.emplace_back(key, buffer.data());
    }
    return keys;
}

std::vector<std::string> Installer::SectionNames(const std::string& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // Every name the listing can give stands in the file, with its brackets.
    std::vector<char> buffer(error ? kValueBufferSize : size + 2, '\0');
    // Without a section the installer lists the sections, each ended by a NUL.
    const int listed = SQLGetPrivateProfileString(nullptr, nullptr, "", buffer.data(),
                                                  static_cast<int>(buffer.size()), file.c_str());
    std::vector<std::string> names;
    for (int at = 0; listed > 0 && at < listed && buffer[at] != '\0';) {
        names.emplace_back(buffer.data() + at);
        at += static_cast<int>(names.back().size()) + 1;
    }
    return names;
}

std::string Installer::UserFilePath() {
    return odbcenv::UserOdbcFilePath();
}

} // namespace datasource
