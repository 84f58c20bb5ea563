// The main of every GoogleTest executable: the ODBC sandbox exists before the
// first test, and a PostgreSQL server that a test started is stopped at the end.
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

// mdbtools' SQL parser keeps what it allocated (through glib) for a statement
// it could not parse; nothing of this project uses glib, so leaving glib's
// allocations out of LeakSanitizer's report hides no leak of ours.
// The name is LeakSanitizer's own, reserved as it is.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n";
}

namespace {
class StopServers : public ::testing::Environment {
public:
    void TearDown() override { nrv::test::PgServer::StopShared(); }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    nrv::test::OdbcSandbox::Instance();
    ::testing::AddGlobalTestEnvironment(new StopServers);
    return RUN_ALL_TESTS();
}
