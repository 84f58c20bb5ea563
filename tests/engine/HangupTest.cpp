// An engine whose dialog dies in the middle of a slow statement: it cancels
// the statement and stops, rather than running on unwatched. Checked from
// the PostgreSQL server's side.
#include "engine/RecordLog.h"
#include "engine/Request.h"
#include "support/ChildProgram.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using nrv::test::PgServer;

namespace {

TEST(HangupTest, AnEngineWhoseDialogDiesCancelsTheStatementAndStops) {
    PgServer* pg = PgServer::Shared();
    ASSERT_NE(pg, nullptr) << PgServer::StartError();
    ASSERT_TRUE(pg->Psql("DROP TABLE IF EXISTS unwatched; CREATE TABLE unwatched (id INT)"));
    pg->SetDsn("hangup_pg");
    nrv::test::TempDir dir("nrvhangup");
    // The first INSERT sleeps 30 s, longer than the 20 s the engine gets to end below, so waiting
    // the statement out fails the test. The second would leave a row if the engine carried on
    // after the cancel.
    const std::string script =
        dir.WriteFile("slow.sql", "INSERT INTO unwatched SELECT 1 FROM pg_sleep(30);\n"
                                  "INSERT INTO unwatched VALUES (2);\n")
            .string();
    // The answer is text with a newline, hence "1\n" and "0\n". The query does not count itself,
    // since its own text begins with SELECT.
    auto running = [&] {
        return pg->Query("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                         "query LIKE 'INSERT INTO unwatched%'");
    };

    // One socket carries both request and records. Close-on-exec keeps the engine from inheriting
    // ends[0]: with a copy open there, closing ours would not hang up the socket.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    nrv::test::ChildProgram engine({NRV_ENGINE_PATH}, {ends[1], ends[1], -1});
    close(ends[1]);
    core::RunRequest request;
    request.scriptPath = script;
    request.kind = core::DbTypeDsn;
    request.target = "hangup_pg";
    const std::string bytes = engine::EncodeRequest(request);
    ASSERT_EQ(write(ends[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The request is whole, the records still to come.
    shutdown(ends[0], SHUT_WR);
    // Closing before the server reports the INSERT as active could hit the engine while it still
    // connects, and no cancel would be tested.
    ASSERT_TRUE(nrv::test::WaitUntil(30, [&] { return running() == "1\n"; }));

    // The engine has had end of input since the shutdown, and the statement ran on regardless.
    // Only this full close tells it that no one reads its records.
    close(ends[0]); // the dialog is gone
    const auto status = engine.WaitFor(20);
    ASSERT_TRUE(status.has_value()) << "the engine ran on for 20 s without its dialog";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), engine::RecordLog::kExitReaderGone);
    // Zero rows covers both statements: the first was rolled back by its cancel, the second never
    // took effect.
    EXPECT_EQ(pg->Query("SELECT count(*) FROM unwatched"), "0\n");
    EXPECT_EQ(running(), "0\n");
}

// Blocked where no cancel reaches: opening a script that is a FIFO no
// program writes.
TEST(HangupTest, AnEngineBlockedOpeningAFifoEndsWhenItsDialogHasGone) {
    nrv::test::TempDir dir("nrvhangupfifo");
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("hangup_fifo", dir.Path() / "f.db");
    const auto fifo = dir.Path() / "script.sql";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    nrv::test::ChildProgram engine({NRV_ENGINE_PATH}, {ends[1], ends[1], -1});
    close(ends[1]);
    core::RunRequest request;
    request.scriptPath = fifo.string();
    request.kind = core::DbTypeDsn;
    request.target = "hangup_fifo";
    const std::string bytes = engine::EncodeRequest(request);
    ASSERT_EQ(write(ends[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    shutdown(ends[0], SHUT_WR);
    // Running out of this second is the expected result: opening a FIFO to read blocks until a
    // writer opens it, and the half-closed socket alone must not end the engine.
    EXPECT_FALSE(engine.WaitFor(1).has_value()) << "the engine did not wait for a writer";

    close(ends[0]); // the dialog is gone
    const auto status = engine.WaitFor(30);
    ASSERT_TRUE(status.has_value()) << "the engine stayed blocked without its dialog";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), engine::RecordLog::kExitReaderGone);
}

} // namespace
