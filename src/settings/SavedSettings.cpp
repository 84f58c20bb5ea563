// Load and save go through the table of settings in its order, the same for both.
#include "settings/SavedSettings.h"

#include "settings/CRegUtils.h"

namespace settings {

namespace {

void LoadProtected(machinestore::MachineStore& store, machinestore::PasswordProtector& protector,
                   const Setting& setting, std::string& field) {
    const auto key = kSettingsKeyPath;
    if (auto sealed = CRegUtils::ReadBinary(store, key, setting.name)) {
        field = protector.Unprotect(*sealed).value_or(std::string());
    } else {
        // Older saves kept the password as plain text; it is read as such once
        // and replaced by the protected form at the next save.
        field = CRegUtils::ReadString(store, key, setting.name, setting.textDefault);
    }
}

// Seals the password into the store. When it cannot be sealed, a sealed
// password saved before stays as it was, and a plain-text one from an older
// save is replaced by an empty sequence all the same: it must not outlive
// this save, and the password is never written in clear. Gives what the
// user must be told, or "".
std::string SaveProtected(machinestore::MachineStore& store,
                          machinestore::PasswordProtector& protector, const Setting& setting,
                          const std::string& field) {
    const auto key = kSettingsKeyPath;
    if (auto sealed = protector.Protect(field)) {
        CRegUtils::WriteBinary(store, key, setting.name, *sealed);
        return std::string();
    }
    std::string reason = protector.ProtectError();
    if (reason.empty()) {
        reason = "it could not be sealed on this machine";
    }
    if (CRegUtils::ReadBinary(store, key, setting.name)) {
        return "The password was not saved (" + reason + "); the one saved before is kept.";
    }
    CRegUtils::WriteBinary(store, key, setting.name, {});
    return "The password was not saved (" + reason + ").";
}

} // namespace

void LoadSettings(machinestore::MachineStore& store, machinestore::PasswordProtector& protector,
                  SavedSettings& fields) {
    const auto key = kSettingsKeyPath;
    for (const Setting& setting : kSettings) {
        switch (setting.type) {
        case SettingType::Text:
            fields.*setting.text =
                CRegUtils::ReadString(store, key, setting.name, setting.textDefault);
            break;
        case SettingType::Number:
            fields.*setting.number =
                CRegUtils::ReadDword(store, key, setting.name, setting.numberDefault);
            break;
        case SettingType::ProtectedText:
            LoadProtected(store, protector, setting, fields.*setting.text);
            break;
        }
    }
}

std::string SaveSettings(machinestore::MachineStore& store,
                         machinestore::PasswordProtector& protector, const SavedSettings& fields) {
    const auto key = kSettingsKeyPath;
    std::string problem;
    for (const Setting& setting : kSettings) {
        switch (setting.type) {
        case SettingType::Text:
            CRegUtils::WriteString(store, key, setting.name, fields.*setting.text);
            break;
        case SettingType::Number:
            CRegUtils::WriteDword(store, key, setting.name, fields.*setting.number);
            break;
        case SettingType::ProtectedText:
            problem = SaveProtected(store, protector, setting, fields.*setting.text);
            break;
        }
    }
    return problem;
}

core::RunRequest MakeRunRequest(const SavedSettings& fields) {
    core::RunRequest request;
    request.kind = core::DbTypeFromInt(fields.DbType);
    switch (request.kind) {
    case core::DbTypeAccess:
        request.target = fields.AccessDbName;
        break;
    case core::DbTypeDsn:
        request.target = fields.DsnName;
        break;
    case core::DbTypeSqlServer:
        request.target = fields.ServerName;
        break;
    case core::DbTypeNone:
        break;
    }
    request.database = fields.DatabaseName;
    request.credentialKind = core::DbTypeSqlServer;
    request.user = fields.Username;
    request.password = fields.Password;
    request.authType = fields.AuthType;
    request.scriptPath = fields.FileName;
    return request;
}

} // namespace settings
