// Runs that meet faults: a server that goes away, a script that changes under
// the run, input that is no text at all, drivers that are not there.
#include "script/ScriptRunner.h"
#include "script/ScriptStream.h"
#include "script/StatementReader.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using nrv::test::kSeparator;
using nrv::test::kUnableToConnect;
using nrv::test::OdbcSandbox;

namespace {

class FaultTest : public ::testing::Test {
protected:
    bool Run(const std::string& dsn, const std::filesystem::path& script) {
        return runner_.RunScript(script.string(), core::DbTypeDsn, dsn, "", core::DbTypeSqlServer,
                                 "", "");
    }
    std::string NewSqliteDsn() {
        static int counter = 0;
        std::string name = "fault" + std::to_string(++counter);
        OdbcSandbox::Instance().SetSqliteDsn(name, dir_.Path() / (name + ".db"));
        return name;
    }

    nrv::test::TempDir dir_;
    nrv::test::RecordingLog log_;
    std::function<void()> afterStatement_;
    script::ScriptRunner runner_{log_, [this] {
                                     if (afterStatement_) {
                                         afterStatement_();
                                     }
                                 }};
};

TEST_F(FaultTest, ServerStoppedInTheMiddleOfARun) {
    nrv::test::PgServer* pg = nrv::test::PgServer::Shared();
    ASSERT_NE(pg, nullptr) << nrv::test::PgServer::StartError();
    pg->SetDsn("fault_pg");
    afterStatement_ = [pg] { pg->Kill(); };
    const auto script =
        dir_.WriteFile("s.sql", "SELECT 1 AS one;\nSELECT 2 AS two;\nSELECT 3 AS three;\n");
    EXPECT_FALSE(Run("fault_pg", script));
    ASSERT_GE(log_.lines.size(), 3u);
    const auto n = log_.lines.size();
    EXPECT_EQ(log_.lines[n - 3], "SELECT 2 AS two");
    EXPECT_EQ(log_.lines[n - 2].rfind("Error : ", 0), 0u) << log_.lines[n - 2];
    EXPECT_GT(log_.lines[n - 2].size(), 8u);
    EXPECT_EQ(log_.lines[n - 1], kUnableToConnect);
}

TEST_F(FaultTest, ScriptTruncatedOrDeletedWhileItRuns) {
    const std::string dsn = NewSqliteDsn();
    // Large enough that the run has not read it all when the change comes.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text +=
            "SELECT " + std::to_string(i) + " AS n, '" + std::string(16000, 'p') + "' AS pad;\n";
    }
    // Truncated: the run stops before it reads on in what is left.
    const auto truncated = dir_.WriteFile("t.sql", text);
    afterStatement_ = [&] { std::filesystem::resize_file(truncated, 0); };
    EXPECT_FALSE(Run(dsn, truncated));
    EXPECT_EQ(runner_.Summary().statementsRun, 1);
    ASSERT_GE(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines.back(), "Unable to read the input file");

    // Deleted: the open file still reads whole.
    log_.Clear();
    const auto deleted = dir_.WriteFile("d.sql", text);
    afterStatement_ = [&] { std::filesystem::remove(deleted); };
    EXPECT_TRUE(Run(dsn, deleted));
    EXPECT_EQ(runner_.Summary().statementsRun, 200);
}

TEST_F(FaultTest, InputThatIsNoText) {
    // Random bytes (with NULs, invalid UTF-8, lone CRs), then the same bytes
    // behind a byte-order mark and without any line end: every run ends, and
    // every statement echoed is one the reader cut from the file.
    std::mt19937 random(20261222);
    std::string bytes(32 * 1024, '\0');
    for (char& c : bytes) {
        const unsigned v = random() % 64;
        c = v < 4 ? '\n' : v < 6 ? ';' : v < 7 ? '\'' : static_cast<char>(random() % 256);
    }
    std::string noLineEnd = bytes;
    std::erase(noLineEnd, '\n');
    const std::string dsn = NewSqliteDsn();
    for (const std::string& content : {bytes, "\xEF\xBB\xBF" + bytes, noLineEnd}) {
        log_.Clear();
        const auto path = dir_.WriteFile("binary.sql", content);
        EXPECT_TRUE(Run(dsn, path));

        std::vector<std::string> cut;
        script::ScriptStream input = script::ScriptStream::FromBytes(content);
        script::StatementReader reader;
        std::string statement;
        // A lone ";" ends the script there, as in a run.
        while (!input.Eof() && reader.ReadNextStatement(input, statement) && !statement.empty()) {
            cut.push_back(statement);
        }
        EXPECT_EQ(runner_.Summary().statementsRun, static_cast<int>(cut.size()));
        std::size_t next = 0;
        for (const auto& line : log_.lines) {
            if (next < cut.size() && line == cut[next]) {
                ++next;
            }
        }
        EXPECT_EQ(next, cut.size()) << "every statement is echoed as cut, in order";
    }
}

TEST_F(FaultTest, DriversThatAreNotThere) {
    OdbcSandbox::Instance().SetDriver("Gone Driver",
                                      {{"Driver", (dir_.Path() / "libgone.so").string()}});
    OdbcSandbox::Instance().SetDsn("fault_gone", {{"Driver", "Gone Driver"}});
    OdbcSandbox::Instance().SetDsn("fault_unknown", {{"Driver", "Nobody Registered This"}});
    const auto script = dir_.WriteFile("s.sql", "SELECT 1;\n");
    for (const char* dsn : {"fault_gone", "fault_unknown"}) {
        log_.Clear();
        EXPECT_FALSE(Run(dsn, script));
        ASSERT_EQ(log_.lines.size(), 2u) << dsn;
        EXPECT_EQ(log_.lines[0].rfind("Error : [unixODBC][Driver Manager]", 0), 0u)
            << log_.lines[0];
        EXPECT_NE(log_.lines[0].find(dsn == std::string("fault_gone") ? "libgone.so" : "not found"),
                  std::string::npos);
        EXPECT_EQ(log_.lines[1], kUnableToConnect);
    }
}

} // namespace

namespace {

int OpenDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

TEST_F(FaultTest, EveryStatementGivesBackItsConnection) {
    // The SQLite driver refuses to disconnect while a statement handle is
    // allocated; each statement's connection must still be given back whole,
    // database file included.
    const std::string dsn = NewSqliteDsn();
    std::string text = "CREATE TABLE t (id INT);\n";
    for (int i = 0; i < 300; ++i) {
        text += i % 2 ? "SELECT id FROM t;\n" : "INSERT INTO t VALUES (1);\n";
    }
    const auto script = dir_.WriteFile("many.sql", text);
    ASSERT_TRUE(Run(dsn, script)); // drivers loaded, first-use allocations made
    const int before = OpenDescriptors();
    ASSERT_TRUE(Run(dsn, script));
    EXPECT_LE(OpenDescriptors(), before);
}

} // namespace
