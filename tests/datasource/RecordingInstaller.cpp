/*
 * Stands in for the ODBC installer in tests: each request is noted with its attributes, then made
 * to fail, passed to the system installer or simply reported as successful, and the temporary data
 * source's section is read back afterwards.
 */
#include "RecordingInstaller.h"

#include "datasource/TempDataSource.h"
#include "support/OdbcSandbox.h"

#include <cstring>

namespace nrv::test {

bool RecordingInstaller::ConfigDataSource(std::uint16_t request, const char* driver,
                                          const char* attributes) {
    Call call;
    call.request = request;
    call.driver = driver;
    const char* p = attributes;
    // The attributes are strings ending in a zero, with an empty one closing the list. For "A=1",
    // "B=2" the loop stops at offset 8, and the closing zero makes 9 bytes.
    for (; *p != '\0'; p += std::strlen(p) + 1) {
        call.attributes.emplace_back(p);
    }
    call.bytes = static_cast<std::size_t>(p - attributes) + 1;
    // Calls are numbered from 1, and this one is not in the list yet.
    if (failing.count(calls.size() + 1) != 0) {
        call.result = false;
    } else if (forward) {
        call.result = Installer::System().ConfigDataSource(request, driver, attributes);
    } else {
        call.result = true;
    }
    call.dsnAfterwards =
        ReadIniSection(OdbcSandbox::Instance().OdbcIni(), datasource::TempDataSourceName);
    calls.push_back(call);
    return call.result;
}

} // namespace nrv::test
