// The engine through CreateProcess: the real engine gives the log a run in
// this process gives, and the client tells how an engine ended in Windows
// terms (an exit status or an exception code, never a signal).
#include "engine/ChildScriptRunner.h"
#include "script/ScriptRunner.h"
#include "support/OdbcSandbox.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using nrv::test::RecordingLog;

// Adjacent literals are joined at compile time, so the macro must expand to a string literal
// holding the host path that follows the drive letter.
std::string Engine() {
    return "Z:" NRV_ENGINE_NAME;
}
std::string FakeEngine() {
    return "Z:" NRV_FAKE_ENGINE_NAME;
}

core::RunRequest Request(const std::string& script, const std::string& dsn = {}) {
    core::RunRequest request;
    request.kind = core::DbType::Dsn;
    request.target = dsn;
    request.scriptPath = script;
    return request;
}

// Fits the lookup parameter of ScriptRunner and answers every call with an empty string, so the
// in-process run gets nothing from it.
std::string NoDataSource(core::DbType, const std::string&, const std::string&, std::int32_t) {
    return {};
}

TEST(EngineProcessTest, TheEngineLogsWhatARunInThisProcessLogs) {
    nrv::test::TempDir dir;
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("engine_db", dir.Path() / "engine.db");
    const auto script = dir.WriteFile(
        "s.sql", "CREATE TABLE t (a INT, b TEXT);\r\nINSERT INTO t VALUES (1, 'x\r\ny');\r\n"
                 "SELECT * FROM t;\r\nSELECT nope FROM t;\r\n");

    RecordingLog child;
    int repaints = 0;
    engine::ChildScriptRunner runner(Engine(), child, [&] { ++repaints; });
    ASSERT_TRUE(runner.RunScript(Request(script.string(), "engine_db")));
    // The script holds four statements, and the last one names a column that does not exist.
    // RunScript still returns true, so a failing statement is part of the log and not a failed
    // run.
    EXPECT_EQ(repaints, 4);
    EXPECT_EQ(runner.ChildId(), -1);

    // The second run needs a database file of its own: in the first one table t already exists, so
    // CREATE TABLE would log an error and the two logs would differ.
    nrv::test::OdbcSandbox::Instance().SetSqliteDsn("engine_db2", dir.Path() / "engine2.db");
    RecordingLog here;
    script::ScriptRunner inProcess(here, {}, NoDataSource);
    ASSERT_TRUE(inProcess.RunScript(script.string(), core::DbTypeDsn, "engine_db2", "",
                                    core::DbTypeSqlServer, "", ""));
    // The two runs may straddle a second: their time lines are compared by form.
    const auto timesMasked = [](Lines lines) {
        for (std::string& line : lines) {
            // The prefix is 19 characters and hh:mm:ss is 8, hence 27. A time line of another
            // length is left unmasked, so a change in its form still shows in the comparison.
            if (line.rfind("Time taken to run: ", 0) == 0 && line.size() == 27) {
                line = "Time taken to run: hh:mm:ss";
            }
        }
        return lines;
    };
    EXPECT_EQ(timesMasked(child.lines), timesMasked(here.lines));
    // The line break inside the quoted text must reach the log as the same two bytes, not be split
    // into two lines or lose its carriage return.
    EXPECT_EQ(child.lines.at(4), "INSERT INTO t VALUES (1, 'x\r\ny')");
}

TEST(EngineProcessTest, LinesArriveByteForByte) {
    RecordingLog log;
    engine::ChildScriptRunner runner(FakeEngine(), log);
    ASSERT_TRUE(runner.RunScript(Request("lines")));
    // The explicit length 4 keeps the embedded NUL and what follows it; without it the string
    // would end after "e". The byte 0x1a is Ctrl-Z, which text-mode input on Windows takes as the
    // end of a file.
    EXPECT_EQ(log.lines,
              (Lines{"a\r\nb", "c\rd", std::string("e\0f\x1a", 4), "", std::string(300'000, 'x')}));
}

TEST(EngineProcessTest, HowTheEngineEndedIsToldInWindowsTerms) {
    struct Case {
        const char* mode;
        std::string ending;
    };
    const std::string prefix = "The engine " + FakeEngine() + " ended before the run was over: ";
    for (const Case& c : {Case{"exits", "it exited with status 3"},
                          Case{"crashes", "it ended with exception code 0xC0000005"},
                          Case{"dies-mid-record", "it exited with status 9"},
                          Case{"garbled", "it sent a record that could not be read"}}) {
        SCOPED_TRACE(c.mode);
        RecordingLog log;
        engine::ChildScriptRunner runner(FakeEngine(), log);
        EXPECT_FALSE(runner.RunScript(Request(c.mode)));
        // The line logged before the end must survive in each case, followed by exactly one line
        // on how the engine ended.
        EXPECT_EQ(log.lines, (Lines{"before", prefix + c.ending}));
    }
}

TEST(EngineProcessTest, AnEngineThatCannotStartIsOneLine) {
    RecordingLog log;
    engine::ChildScriptRunner runner("Z:/nowhere/nrvsqldivevi-engine.exe", log);
    EXPECT_FALSE(runner.RunScript(Request("x")));
    ASSERT_EQ(log.lines.size(), 1u);
    // Searching from position 0 only tests for a prefix; the system's own error text after it is
    // left open.
    EXPECT_EQ(log.lines[0].rfind("Unable to start Z:/nowhere/nrvsqldivevi-engine.exe: ", 0), 0u)
        << log.lines[0];
}

} // namespace
