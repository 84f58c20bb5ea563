/*
 * Walks the settings table against the store and collects one sentence for each value that is
 * present but would not load. Type and size decide for plain settings, while a sealed password is
 * really opened, since nothing less shows whether it can be. The notes follow the table's order
 * and are the only result: the key is opened for reading and nothing is written back.
 */
#include "settings/SettingsCheck.h"

#include "core/WipeSecret.h"
#include "settings/SavedSettings.h"

#include <cstdint>

namespace settings {
namespace {

using machinestore::ValueType;

// The return after the switch serves a type value outside the three named ones, so a note can
// still be built for it.
const char* TypeName(ValueType type) {
    switch (type) {
    case ValueType::Sz:
        return "text";
    case ValueType::Binary:
        return "bytes";
    case ValueType::Dword:
        return "a number";
    }
    return "an unknown type";
}

// AuthType gives 1, FileName gives "NrvSQL.sql" in quotes, and DatabaseName gives the words for an
// empty text, which would otherwise leave a gap in the sentence.
std::string DefaultText(const Setting& setting) {
    if (setting.type == SettingType::Number) {
        return std::to_string(setting.numberDefault);
    }
    return setting.textDefault[0] == '\0' ? "the empty text"
                                          : "\"" + std::string(setting.textDefault) + "\"";
}

std::string Note(const Setting& setting, const std::string& why) {
    return "the saved value " + std::string(setting.name) + " could not be read (" + why +
           "); its default, " + DefaultText(setting) + ", is used instead";
}

} // namespace

std::vector<std::string> UnreadableSettings(machinestore::MachineStore& store,
                                            machinestore::PasswordProtector& protector) {
    std::vector<std::string> notes;
    machinestore::StoreKey key = store.OpenKey(kSettingsKeyPath, machinestore::KeyAccess::Read);
    // A key that does not open gives an empty list, the same answer as when no value is saved.
    if (!key.IsOpen()) {
        return notes;
    }
    for (const Setting& setting : kSettings) {
        // This form of the query brings only type and size, which is enough for all but the sealed
        // password.
        const auto info = store.QueryValue(key, setting.name);
        if (!info) {
            continue;
        }
        switch (setting.type) {
        case SettingType::Text:
            if (info->type != ValueType::Sz) {
                notes.push_back(
                    Note(setting, std::string("stored as ") + TypeName(info->type) + ", not text"));
            }
            break;
        case SettingType::Number:
            if (info->type != ValueType::Dword) {
                notes.push_back(Note(setting, std::string("stored as ") + TypeName(info->type) +
                                                  ", not as a number"));
            } else if (info->size != 4) {
                // The type alone is not enough: a value typed as a number but holding 2 bytes is
                // noted here.
                notes.push_back(
                    Note(setting, std::to_string(info->size) + " bytes where a number takes 4"));
            }
            break;
        case SettingType::ProtectedText:
            // Older saves kept the password as text, which still reads.
            if (info->type == ValueType::Binary) {
                // The buffer takes its length from the first query, so the sealed bytes fit whole.
                std::vector<std::uint8_t> sealed(info->size);
                if (store.QueryValue(key, setting.name, sealed)) {
                    auto opened = protector.Unprotect(sealed);
                    if (opened) {
                        // Only the fact that it opened matters, so the plain password is wiped at
                        // once and never reaches a note.
                        core::WipeSecret(*opened);
                    } else {
                        notes.push_back(Note(setting, "it does not open on this machine"));
                    }
                }
            } else if (info->type != ValueType::Sz) {
                notes.push_back(Note(setting, std::string("stored as ") + TypeName(info->type)));
            }
            break;
        }
    }
    return notes;
}

} // namespace settings
