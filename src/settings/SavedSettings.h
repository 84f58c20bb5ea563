// The nine settings kept from one start of the program to the next, in the
// machine-wide store under "SOFTWARE\Norvane\Norvane SQL Divevi", one value
// each. The dialog loads them when it is built and saves them when it closes;
// the command line only loads them.
#pragma once

#include "core/RunRequest.h"
#include "machinestore/MachineStore.h"
#include "machinestore/PasswordProtector.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

inline constexpr std::string_view kSettingsKeyPath = "SOFTWARE\\Norvane\\Norvane SQL Divevi";

// Named as their values in the store.
struct SavedSettings {
    std::string FileName;
    std::string Username;
    std::string Password;
    std::int32_t AuthType = 0;
    std::string ServerName;
    std::string DatabaseName;
    std::string DsnName;
    std::string AccessDbName;
    std::int32_t DbType = 0;
};

// How a setting is kept in the store.
enum class SettingType {
    Text,          // a text value
    Number,        // a 32-bit number
    ProtectedText, // a text kept only sealed, as bytes
};

// One saved setting: its value name, how it is stored, its default and its
// field. A text setting has `text` and `textDefault`, a number `number` and
// `numberDefault`.
struct Setting {
    std::string_view name;
    SettingType type;
    std::string SavedSettings::*text = nullptr;
    const char* textDefault = "";
    std::int32_t SavedSettings::*number = nullptr;
    std::int32_t numberDefault = 0;
};

// The nine settings, in the order they are loaded and saved. A text that is
// missing, stored as another type or empty reads as its default.
inline constexpr std::array<Setting, 9> kSettings = {{
    {"ServerName", SettingType::Text, &SavedSettings::ServerName, ""},
    {"DatabaseName", SettingType::Text, &SavedSettings::DatabaseName, ""},
    {"FileName", SettingType::Text, &SavedSettings::FileName, "NrvSQL.sql"},
    {"AccessDbName", SettingType::Text, &SavedSettings::AccessDbName, "Norvanta.mdb"},
    {"Username", SettingType::Text, &SavedSettings::Username, ""},
    {"Password", SettingType::ProtectedText, &SavedSettings::Password, ""},
    // 1: "Use NT Authorisation" checked.
    {"AuthType", SettingType::Number, nullptr, "", &SavedSettings::AuthType, 1},
    // 1: an existing ODBC data source. Any other number is kept as it is.
    {"DbType", SettingType::Number, nullptr, "", &SavedSettings::DbType, 1},
    {"DsnName", SettingType::Text, &SavedSettings::DsnName, "Norvanta9"},
}};

// Sets all nine fields, each to its stored value or, when that cannot be read
// (missing, another type, an empty text), to its default. A password that does
// not open on this machine loads as empty.
void LoadSettings(machinestore::MachineStore& store, machinestore::PasswordProtector& protector,
                  SavedSettings& fields);

// Writes all nine fields, changed or not, the password only in protected form.
// A write that fails neither stops the others nor is reported, except the
// password's: when it cannot be protected, a protected password saved before
// is kept, and the text given back says so and why ("" when all is saved).
std::string SaveSettings(machinestore::MachineStore& store,
                         machinestore::PasswordProtector& protector, const SavedSettings& fields);

// The run the settings describe: the kind the saved "DbType" names and the
// field that holds that kind's target (the Access file, the data source or
// the server), the credentials and the script. The one place that picks the
// target text by kind.
core::RunRequest MakeRunRequest(const SavedSettings& fields);

} // namespace settings
