#include "datasource/Installer.h"

#include "platform/OdbcInstaller.h"

namespace datasource {

static_assert(Installer::kAddDsn == ODBC_ADD_DSN && Installer::kRemoveDsn == ODBC_REMOVE_DSN);

Installer& Installer::System() {
    // Stateless: every call goes straight to the installer library.
    static Installer installer;
    return installer;
}

bool Installer::ConfigDataSource(std::uint16_t request, const char* driver,
                                 const char* attributes) {
    return SQLConfigDataSource(nullptr, request, driver, attributes) != 0;
}

} // namespace datasource
