// The ODBC sandbox under Wine: Wine's odbc32 hands every call to the host's
// unixODBC, which read ODBCSYSINI and ODBCINI when Wine started, so the
// sandbox is the folder wine-run.sh named there, written through the Z:
// drive, and the drivers and database files in it are named by host paths.
//
// The Windows installer calls reach Wine's registry, not unixODBC, so nothing
// here can empty unixODBC's 20-second cache of what it read: every data
// source a test registers needs a name of its own.
#include "support/OdbcSandbox.h"

#include <cstdlib>
#include <stdexcept>

namespace nrv::test {
namespace {

std::filesystem::path SandboxFolder() {
    const char* host = std::getenv("ODBCSYSINI");
    if (host == nullptr) {
        throw std::runtime_error(
            "ODBCSYSINI is not set: run the Windows tests through wine-run.sh");
    }
    return std::filesystem::path(std::string("Z:") + host);
}

} // namespace

OdbcSandbox::OdbcSandbox() : dir_(SandboxFolder()) {
    AddTheDrivers();
}

std::string OdbcSandbox::DriverPath(const std::string& file) {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/odbc", "/usr/lib64/odbc"}) {
        const std::string host = std::string(dir) + "/" + file;
        if (std::filesystem::exists("Z:" + host)) {
            return host;
        }
    }
    return file;
}

// Nothing more: see above on the driver manager's cache.
void OdbcSandbox::Write(const std::filesystem::path& file, const std::vector<Section>& sections) {
    WriteSections(file, sections);
}

} // namespace nrv::test
