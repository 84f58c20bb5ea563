/*
 * Maps a driver's library path to a family, then adds the keys that family needs to a request's
 * attributes. The additions go in as defaults, so they depend on what the request already holds.
 */
#include "setup/DriverFamily.h"

#include <charconv>
#include <string>

namespace setup {

// Only the start of the file name counts, so folders and version endings do not matter:
// "/usr/lib/libtdsodbc.so.0" is FreeTds. An empty path is Plain.
DriverFamily FamilyOfLibrary(std::string_view driverLibrary) {
    const auto slash = driverLibrary.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? driverLibrary : driverLibrary.substr(slash + 1);
    if (file.starts_with("libtdsodbc")) {
        return DriverFamily::FreeTds;
    }
    if (file.starts_with("libmdbodbc")) {
        return DriverFamily::MdbTools;
    }
    return DriverFamily::Plain;
}

// The whole text must be a number in range: "15" gives 15, while "", "15s", "0" and "31" all give
// 30.
int LoginTimeoutFrom(std::string_view setting) {
    int seconds = 0;
    const auto [end, error] =
        std::from_chars(setting.data(), setting.data() + setting.size(), seconds);
    if (error != std::errc() || end != setting.data() + setting.size() || seconds < 1 ||
        seconds > kMaxLoginTimeout) {
        return kDefaultLoginTimeout;
    }
    return seconds;
}

void AddDriverKeys(DriverFamily family, DsnAttributes& attributes, int loginTimeout) {
    switch (family) {
    case DriverFamily::Plain:
        break;
    case DriverFamily::MdbTools:
        // DBQ stays beside the copy; a request with neither key gets an empty Database.
        attributes.SetDefault("Database", attributes.Find("DBQ").value_or(std::string()));
        break;
    case DriverFamily::FreeTds:
        // Server (also "host,port" or "host\instance"), Port, Database and
        // Trusted_Connection are read by FreeTDS as the request spells them.
        attributes.SetDefault("TDS_Version", kPinnedTdsVersion);
        attributes.SetDefault("Timeout", std::to_string(loginTimeout));
        break;
    }
}

} // namespace setup
