// The SQL Server target served by FreeTDS against servers that cannot be
// reached: nothing listening, and a listener that accepts and never answers.
// Each run must end with the driver's error and the "unable to connect"
// entry; a hang would only be caught by the test time-out.
#include "easyodbc/LoginTimeout.h"
#include "support/RecordingLog.h"
#include "support/RunSupport.h"
#include "support/SilentServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

using nrv::test::BoundLoopbackSocket;
using nrv::test::kUnableToConnect;
using nrv::test::SilentServer;

namespace {

class UnreachableServerTest : public ::testing::Test {
protected:
    void SetUp() override { nrv::test::RegisterDrivers(); }

    static void ExpectStopsBeforeTheScript(int port) {
        const auto run = nrv::test::RunScriptText(
            "SELECT 1;\n", nrv::test::SqlServerTarget("127.0.0.1," + std::to_string(port), "master",
                                                      0, "sa", "pw"));
        EXPECT_FALSE(run.finished);
        ASSERT_EQ(run.lines.size(), 2u) << testing::PrintToString(run.lines);
        EXPECT_TRUE(run.lines[0].starts_with("Error : ")) << run.lines[0];
        EXPECT_EQ(run.lines[1], kUnableToConnect);
    }
};

TEST_F(UnreachableServerTest, NothingListening) {
    int port = 0;
    close(BoundLoopbackSocket(port));
    ExpectStopsBeforeTheScript(port);
}

TEST_F(UnreachableServerTest, AServerThatNeverAnswers) {
    // The run's control connection waits for an answer until the login
    // time-out, which FreeTDS takes over the data source's own Timeout;
    // shortened here from its 30 seconds.
    easyodbc::SetLoginTimeout(2);
    SilentServer server;
    ExpectStopsBeforeTheScript(server.Port());
    easyodbc::SetLoginTimeout(easyodbc::kDefaultLoginTimeout);
}

} // namespace
