// The one ODBC installer call the temporary data source needs. The system's
// installer is unixODBC's SQLConfigDataSource; tests wrap it to see the calls.
#pragma once

#include <cstdint>

namespace datasource {

class Installer {
public:
    // The installer's request codes for a user data source (ODBC_ADD_DSN,
    // ODBC_REMOVE_DSN).
    static constexpr std::uint16_t kAddDsn = 1;
    static constexpr std::uint16_t kRemoveDsn = 3;

    // SQLConfigDataSource itself.
    static Installer& System();

    virtual ~Installer() = default;

    // Hands `request` for the driver named `driver` to the installer, with a
    // NUL-separated attribute list ended by a second NUL, and never a parent
    // window, so no driver asks the user anything. True when the installer
    // reports the request carried out.
    virtual bool ConfigDataSource(std::uint16_t request, const char* driver,
                                  const char* attributes);
};

} // namespace datasource
