// The ODBC installer calls the temporary data source needs. The system's
// installer is unixODBC's; tests wrap it to see the calls.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datasource {

class Installer {
public:
    // The installer's request codes for a user data source (ODBC_ADD_DSN,
    // ODBC_REMOVE_DSN).
    static constexpr std::uint16_t kAddDsn = 1;
    static constexpr std::uint16_t kRemoveDsn = 3;

    using Keys = std::vector<std::pair<std::string, std::string>>;

    // SQLConfigDataSource itself.
    static Installer& System();

    virtual ~Installer() = default;

    // Hands `request` for the driver named `driver` to the installer, with a
    // NUL-separated attribute list ended by a second NUL, and never a parent
    // window, so no driver asks the user anything. True when the installer
    // reports the request carried out. Interrupt, termination and hang-up
    // signals wait until the call is over.
    virtual bool ConfigDataSource(std::uint16_t request, const char* driver,
                                  const char* attributes);

    // The installer's own reason for the request that failed last, as
    // SQLInstallerError gives it; empty when it gives none. Only good right
    // after the failure: every installer call clears it.
    virtual std::string LastError();

    // The keys of the user data source `name`, in file order, each with its
    // value as the installer reads it back from the user's ODBC file (which
    // is also how a driver reads it). Empty when there is no such section.
    virtual Keys ReadUserDataSource(const std::string& name);

    // The user's ODBC file, resolved the way the installer resolves it.
    virtual std::string UserFilePath();

    // The names of the sections of the ODBC file `file` (an absolute path),
    // in file order, as the installer reads them.
    virtual std::vector<std::string> SectionNames(const std::string& file);
};

} // namespace datasource
