// The nine settings as one line of text, so a test compares them all at once
// and a failure shows every field.
#pragma once

#include "settings/SavedSettings.h"

#include <string>

namespace nrv::test {

inline std::string Describe(const settings::SavedSettings& s) {
    std::string text;
    for (const settings::Setting& setting : settings::kSettings) {
        text += text.empty() ? "" : " ";
        text += std::string(setting.name) + "=" +
                (setting.text != nullptr ? s.*setting.text : std::to_string(s.*setting.number));
    }
    return text;
}

} // namespace nrv::test
