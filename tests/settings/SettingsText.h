// The nine settings as one line of text, so a test compares them all at once
// and a failure shows every field.
#pragma once

#include "settings/SavedSettings.h"

#include <string>

namespace nrv::test {

inline std::string Describe(const settings::SavedSettings& s) {
    return "FileName=" + s.FileName + " Username=" + s.Username + " Password=" + s.Password +
           " AuthType=" + std::to_string(s.AuthType) + " ServerName=" + s.ServerName +
           " DatabaseName=" + s.DatabaseName + " DsnName=" + s.DsnName +
           " AccessDbName=" + s.AccessDbName + " DbType=" + std::to_string(s.DbType);
}

} // namespace nrv::test
