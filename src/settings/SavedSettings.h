// The nine settings kept from one start of the program to the next, in the
// machine-wide store under "SOFTWARE\Norvane\Norvane SQL Divevi", one value
// each. The dialog loads them when it is built and saves them when it closes;
// the command line only loads them.
#pragma once

#include "platform/MachineStore.h"
#include "platform/PasswordProtector.h"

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

// Sets all nine fields, each to its stored value or, when that cannot be read
// (missing, another type, an empty text), to its default. A password that does
// not open on this machine loads as empty.
void LoadSettings(platform::MachineStore& store, platform::PasswordProtector& protector,
                  SavedSettings& fields);

// Writes all nine fields, changed or not, the password only in protected form.
// A write that fails neither stops the others nor is reported.
void SaveSettings(platform::MachineStore& store, platform::PasswordProtector& protector,
                  const SavedSettings& fields);

} // namespace settings
