// What the dialog sees of a run while it goes on: the echo of a slow
// statement painted while the statement runs, a stop that cancels the
// statement under way and starts no other, and a second stop that ends an
// engine deaf to the first. Checked from the PostgreSQL server's side.
#include "engine/ChildScriptRunner.h"
#include "support/ChildProgram.h"
#include "support/PgServer.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using nrv::test::PgServer;
using nrv::test::RecordingLog;
using Lines = std::vector<std::string>;

namespace {

class DialogStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        pg_ = PgServer::Shared();
        ASSERT_NE(pg_, nullptr) << PgServer::StartError();
        ASSERT_TRUE(pg_->Psql("DROP TABLE IF EXISTS stopped; CREATE TABLE stopped (id INT)"));
        pg_->SetDsn("dialog_stop_pg");
    }

    bool Run(engine::ChildScriptRunner& runner, const std::string& script) {
        core::RunRequest request;
        request.scriptPath = dir_.WriteFile("run.sql", script).string();
        request.kind = core::DbTypeDsn;
        request.target = "dialog_stop_pg";
        return runner.RunScript(request);
    }

    // The statement on `stopped` that the server is running, as a count.
    std::string Active() const {
        return pg_->Query("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                          "query LIKE 'INSERT INTO stopped%'");
    }

    PgServer* pg_ = nullptr;
    nrv::test::TempDir dir_{"nrvdialogstop"};
    RecordingLog log_;
};

TEST_F(DialogStopTest, TheEchoOfASlowStatementShowsWhileItRuns) {
    std::vector<Lines> painted;
    engine::ChildScriptRunner runner(NRV_ENGINE_PATH, log_, [&] { painted.push_back(log_.lines); });
    runner.SetServe([] {});
    ASSERT_TRUE(Run(runner, "SELECT pg_sleep(1.5) AS slept;\n"));
    ASSERT_GE(painted.size(), 2u);
    EXPECT_EQ(painted.front(), Lines{"SELECT pg_sleep(1.5) AS slept"});
    // The log itself is the one the run always writes.
    ASSERT_GE(log_.lines.size(), 5u);
    EXPECT_EQ(log_.lines[1], "slept");
    EXPECT_EQ(log_.lines[3], "Complete : 1 row(s) returned");
    EXPECT_EQ(painted.back(), Lines(log_.lines.begin(), log_.lines.begin() + 5))
        << "the last repaint comes after the time line, as always";
}

TEST_F(DialogStopTest, AStopCancelsTheStatementUnderWayAndStartsNoOther) {
    engine::ChildScriptRunner runner(NRV_ENGINE_PATH, log_);
    bool stopped = false;
    runner.SetServe([&] {
        if (!stopped && Active() == "1\n") {
            stopped = true;
            runner.Stop();
        }
    });
    EXPECT_FALSE(Run(runner, "INSERT INTO stopped SELECT 1 FROM pg_sleep(30);\n"
                             "INSERT INTO stopped VALUES (2);\n"));
    ASSERT_TRUE(stopped);
    ASSERT_GE(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines.front(), "INSERT INTO stopped SELECT 1 FROM pg_sleep(30)");
    EXPECT_NE(log_.lines[1].find("cancel"), std::string::npos) << log_.lines[1];
    EXPECT_EQ(log_.lines.back(),
              "Run stopped: interrupted from the dialog; the statement above was cancelled");
    for (const std::string& line : log_.lines) {
        EXPECT_EQ(line.find("VALUES (2)"), std::string::npos) << "a statement began after the stop";
    }
    EXPECT_EQ(pg_->Query("SELECT count(*) FROM stopped"), "0\n");
    EXPECT_EQ(Active(), "0\n");
    EXPECT_EQ(runner.ChildId(), -1);
    runner.Stop(); // between runs: nothing to stop
}

TEST_F(DialogStopTest, ASecondStopEndsAnEngineThatDoesNotStop) {
    // The stand-in waits between two statements and reads no stop.
    engine::ChildScriptRunner runner(NRV_FAKE_ENGINE_PATH, log_);
    const std::string script = (dir_ / "pauses").string();
    int stops = 0;
    runner.SetServe([&] {
        if (stops < 2 && std::filesystem::exists(script + ".paused")) {
            ++stops;
            runner.Stop();
        }
    });
    core::RunRequest request;
    request.scriptPath = script;
    EXPECT_FALSE(runner.RunScript(request));
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(log_.lines, (Lines{"before", "The engine " + std::string(NRV_FAKE_ENGINE_PATH) +
                                               " ended before the run was over: it was killed "
                                               "by signal SIGKILL"}));
}

} // namespace
