// Load and save go through the values in one fixed order, the same for both.
#include "settings/SavedSettings.h"

#include "settings/CRegUtils.h"

namespace settings {

namespace {

constexpr std::int32_t kDefaultAuthType = 1; // "Use NT Authorisation" checked
constexpr std::int32_t kDefaultDbType = 1;   // an existing ODBC data source

} // namespace

void LoadSettings(platform::MachineStore& store, platform::PasswordProtector& protector,
                  SavedSettings& fields) {
    const auto key = kSettingsKeyPath;
    fields.ServerName = CRegUtils::ReadString(store, key, "ServerName", "");
    fields.DatabaseName = CRegUtils::ReadString(store, key, "DatabaseName", "");
    fields.FileName = CRegUtils::ReadString(store, key, "FileName", "NrvSQL.sql");
    fields.AccessDbName = CRegUtils::ReadString(store, key, "AccessDbName", "Norvanta.mdb");
    fields.Username = CRegUtils::ReadString(store, key, "Username", "");
    if (auto sealed = CRegUtils::ReadBinary(store, key, "Password")) {
        fields.Password = protector.Unprotect(*sealed).value_or(std::string());
    } else {
        // Older saves kept the password as plain text; it is read as such once
        // and replaced by the protected form at the next save.
        fields.Password = CRegUtils::ReadString(store, key, "Password", "");
    }
    fields.AuthType = CRegUtils::ReadDword(store, key, "AuthType", kDefaultAuthType);
    fields.DbType = CRegUtils::ReadDword(store, key, "DbType", kDefaultDbType);
    fields.DsnName = CRegUtils::ReadString(store, key, "DsnName", "Norvanta9");
}

void SaveSettings(platform::MachineStore& store, platform::PasswordProtector& protector,
                  const SavedSettings& fields) {
    const auto key = kSettingsKeyPath;
    CRegUtils::WriteString(store, key, "ServerName", fields.ServerName);
    CRegUtils::WriteString(store, key, "DatabaseName", fields.DatabaseName);
    CRegUtils::WriteString(store, key, "FileName", fields.FileName);
    CRegUtils::WriteString(store, key, "AccessDbName", fields.AccessDbName);
    CRegUtils::WriteString(store, key, "Username", fields.Username);
    // When the password cannot be protected, an empty byte sequence still
    // replaces whatever was stored: a plain-text password from an older save
    // must not outlive this save, and the password is never written in clear.
    auto sealed = protector.Protect(fields.Password).value_or(std::vector<std::uint8_t>());
    CRegUtils::WriteBinary(store, key, "Password", sealed);
    CRegUtils::WriteDword(store, key, "AuthType", fields.AuthType);
    CRegUtils::WriteDword(store, key, "DbType", fields.DbType);
    CRegUtils::WriteString(store, key, "DsnName", fields.DsnName);
}

} // namespace settings
