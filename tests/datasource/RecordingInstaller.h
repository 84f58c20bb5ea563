// An installer that notes every request and what the user's ODBC file holds
// for the temporary data source after it, and hands the request on to the
// system's installer, unless a test asks it to answer some call with a
// failure of its own.
#pragma once

#include "datasource/Installer.h"
#include "support/DriverRegistration.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nrv::test {

class RecordingInstaller : public datasource::Installer {
public:
    struct Call {
        std::uint16_t request = 0;
        std::string driver;
        std::vector<std::string> attributes;
        // The whole list with every NUL, the final one included.
        std::size_t bytes = 0;
        bool result = false;
        std::optional<IniSection> dsnAfterwards;
    };

    bool ConfigDataSource(std::uint16_t request, const char* driver,
                          const char* attributes) override;

    // Calls (numbered from 1) answered false without reaching the installer.
    std::set<std::size_t> failing;
    // False: answer true without reaching the installer at all.
    bool forward = true;
    std::vector<Call> calls;
};

} // namespace nrv::test
