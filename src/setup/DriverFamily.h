// The Linux drivers that serve the Windows driver names, and the keys each of
// them reads. The family follows the driver library registered for the name,
// so a registration that serves "SQL Server" with another driver gets plain
// keys.
#pragma once

#include "setup/DsnAttributes.h"

#include <string_view>

namespace setup {

enum class DriverFamily {
    Plain,    // the attributes as the request gave them
    MdbTools, // odbc-mdbtools: finds the file only through Database=
    FreeTds,  // tdsodbc: needs a pinned protocol version to honour a login time-out
};

inline constexpr int kDefaultLoginTimeout = 30;
inline constexpr int kMaxLoginTimeout = 30;
// FreeTDS's own negotiation can wait for ever on a server that accepts and
// never answers; 7.4 is what SQL Server 2012 and later speak.
inline constexpr const char* kPinnedTdsVersion = "7.4";

// `driverLibrary` is the Driver= value of the name's odbcinst.ini section.
DriverFamily FamilyOfLibrary(std::string_view driverLibrary);

// The login time-out in seconds that a driver section's LoginTimeout value
// asks for, or the default when it is missing or outside 1 to 30.
int LoginTimeoutFrom(std::string_view setting);

// Adds the keys the family's driver reads, next to the attributes as given.
// Keys the request gave are kept.
void AddDriverKeys(DriverFamily family, DsnAttributes& attributes, int loginTimeout);

} // namespace setup
