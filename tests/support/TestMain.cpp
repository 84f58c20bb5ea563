// The main of every GoogleTest executable: the ODBC sandbox exists before the
// first test, and a PostgreSQL server that a test started is stopped at the end.
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"

#include <gtest/gtest.h>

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
