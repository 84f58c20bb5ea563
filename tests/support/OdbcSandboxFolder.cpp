// The ODBC sandbox on Linux: a temporary folder of its own, named to the
// driver manager through ODBCSYSINI and ODBCINI before any ODBC call.
#include "odbcenv/OdbcInstaller.h"
#include "support/OdbcSandbox.h"

#include <cstdlib>
#include <stdexcept>

namespace nrv::test {

OdbcSandbox::OdbcSandbox() : owned_(std::make_unique<TempDir>("nrvodbc")), dir_(owned_->Path()) {
    setenv("ODBCSYSINI", Dir().c_str(), 1);
    setenv("ODBCINI", OdbcIni().c_str(), 1);
    // The driver manager keeps some per-user state under $HOME; keep it here too.
    setenv("HOME", Dir().c_str(), 1);
    AddTheDrivers();
}

std::string OdbcSandbox::DriverPath(const std::string& file) {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                            "/usr/lib/odbc", "/usr/lib64/odbc"}) {
        auto p = std::filesystem::path(dir) / file;
        if (std::filesystem::exists(p)) {
            return p.string();
        }
    }
    return file;
}

void OdbcSandbox::Write(const std::filesystem::path& file, const std::vector<Section>& sections) {
    static int writes = 0;
    WriteSections(file, sections);
    // unixODBC caches what it read from the ini files for 20 seconds and only
    // a successful write through its own calls empties that cache. A write to
    // a file of no other use is such a call.
    const auto reset = file.parent_path() / "cache-reset.ini";
    SQLWritePrivateProfileString("reset", "count", std::to_string(++writes).c_str(), reset.c_str());
}

} // namespace nrv::test
