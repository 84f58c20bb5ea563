// A script that another program changes while a run waits on a slow
// statement: cut short, replaced by a rename, saved again in place, or
// appended to. Only the last may go on; the others stop the run before a
// statement read from the changed file runs.
#include "script/ScriptRunner.h"
#include "support/OdbcSandbox.h"
#include "support/PgServer.h"
#include "support/RecordingLog.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using nrv::test::kSeparator;

namespace {

const std::string kSlow = "SELECT pg_sleep(1) AS slept";

struct Change {
    const char* name;
    // Pads the script past the reader's first chunk, so that the statement
    // after the slow one is read from the file only after the change.
    bool large;
    std::function<void(const std::filesystem::path&, const std::string& text)> apply;
    // The reason logged before "Unable to read the input file"; empty when
    // the run goes on to its end.
    std::string stop;
    int rowsLeft;
};

void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

std::string WithTable(const std::string& text, const std::string& table) {
    std::string out = text;
    for (auto at = out.find("t_x"); at != std::string::npos; at = out.find("t_x", at)) {
        out.replace(at, 3, table);
    }
    return out;
}

// The script, with the table name t_x: ten rows, the slow statement, then
// (past the padding) a DELETE that a cut at its WHERE would turn into a
// DELETE of every row.
std::string Script(bool large) {
    std::string text = "DROP TABLE IF EXISTS t_x;\nCREATE TABLE t_x (id INT);\n"
                       "INSERT INTO t_x SELECT generate_series(1, 10);\n" +
                       kSlow + ";\n";
    if (large) {
        for (int i = 0; i < 30000; ++i) {
            text += "/* padding line " + std::to_string(i) + " of a long comment block */\n";
        }
    }
    return text + "DELETE FROM t_x WHERE id = 5;\n";
}

void Truncate(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::resize_file(path, text.rfind(" WHERE"));
}

void ReplaceByRename(const std::filesystem::path& path, const std::string& text) {
    const auto fresh = path.string() + ".new";
    std::ofstream(fresh, std::ios::binary) << text.substr(0, text.rfind(" WHERE")) << ";\n";
    std::filesystem::rename(fresh, path);
}

// An editor that saves in place writes the whole file again; `edit` is what
// it changed. The next read then lands in the new version.
std::function<void(const std::filesystem::path&, const std::string&)>
SaveInPlace(std::function<std::string(const std::string&)> edit) {
    return [edit](const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << edit(text);
    };
}

class ChangingScriptTest : public ::testing::TestWithParam<Change> {
protected:
    void SetUp() override {
        pg_ = nrv::test::PgServer::Shared();
        ASSERT_NE(pg_, nullptr) << nrv::test::PgServer::StartError();
        pg_->SetDsn("changing_pg");
    }

    bool Run(const std::filesystem::path& path) {
        return runner_.RunScript(path.string(), core::DbTypeDsn, "changing_pg", "",
                                 core::DbTypeSqlServer, "", "");
    }

    nrv::test::PgServer* pg_ = nullptr;
    nrv::test::TempDir dir_;
    nrv::test::RecordingLog log_;
    // Another program, changing the script while a statement runs.
    std::thread other_;
    // The change is over before the run reads on: each statement ends with
    // the repaint, before the next read.
    script::ScriptRunner runner_{log_, [this] {
                                     if (other_.joinable()) {
                                         other_.join();
                                     }
                                 }};
};

TEST_P(ChangingScriptTest, OnlyGrowingAtTheEndLetsTheRunGoOn) {
    const Change& change = GetParam();
    const std::string table = std::string("t_") + change.name;
    const std::string text = WithTable(Script(change.large), table);
    const auto path = dir_.WriteFile("changing.sql", text);

    log_.onAppend = [&](std::string_view line) {
        if (line == kSlow) {
            // Another program, while the statement runs.
            other_ = std::thread([&] { change.apply(path, text); });
        }
    };
    const bool finished = Run(path);
    if (other_.joinable()) {
        other_.join();
    }
    log_.onAppend = nullptr;

    ASSERT_GE(log_.lines.size(), 2u);
    const auto& lines = log_.lines;
    if (change.stop.empty()) {
        EXPECT_TRUE(finished);
        EXPECT_EQ(lines.back(), kSeparator);
    } else {
        EXPECT_FALSE(finished);
        EXPECT_EQ(lines[lines.size() - 2], change.stop);
        EXPECT_EQ(lines.back(), "Unable to read the input file");
        for (const auto& line : lines) {
            EXPECT_NE(line.rfind("DELETE", 0), 0u) << "a statement of the changed file ran";
        }
    }

    log_.Clear();
    const auto count = dir_.WriteFile("count.sql", "SELECT count(*) AS n FROM " + table + ";\n");
    ASSERT_TRUE(Run(count));
    ASSERT_GE(log_.lines.size(), 3u);
    EXPECT_EQ(log_.lines[2], std::to_string(change.rowsLeft));
}

const std::string kShorter = "The script file got shorter while it was being read";
const std::string kReplaced = "The script file was replaced while it was being read";
const std::string kRewritten = "The script file was rewritten while it was being read";

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingScriptTest,
    ::testing::Values(
        Change{"cut_after_the_chunk", true, Truncate, kShorter, 10},
        Change{"cut_inside_the_chunk", false, Truncate, kShorter, 10},
        Change{"replaced", true, ReplaceByRename, kReplaced, 10},
        Change{"replaced_small", false, ReplaceByRename, kReplaced, 10},
        // A line more at the top: the file's first bytes differ.
        Change{"saved_with_a_new_first_line", true, SaveInPlace([](const std::string& script) {
                   std::string out = "-- saved again\n" + script;
                   return out.substr(0, out.rfind(" WHERE")) + ";\n";
               }),
               kRewritten, 10},
        // A line more in the middle: everything after it moved, so the bytes
        // read last are not where they were.
        Change{"saved_with_a_line_in_the_middle", true, SaveInPlace([](const std::string& script) {
                   const auto at = script.find("/* padding line 500 ");
                   std::string out = script.substr(0, at) + "/* one more */\n" + script.substr(at);
                   return out.substr(0, out.rfind(" WHERE")) + ";\n";
               }),
               kRewritten, 10},
        // Appending is allowed: what is added runs as well.
        Change{"appended", true,
               [](const std::filesystem::path& path, const std::string&) {
                   std::ofstream(path, std::ios::binary | std::ios::app)
                       << "INSERT INTO t_appended VALUES (11), (12);\n";
               },
               "", 11},
        Change{"deleted", true,
               [](const std::filesystem::path& path, const std::string&) {
                   std::filesystem::remove(path);
               },
               "", 9}),
    [](const auto& tp) { return std::string(tp.param.name); });

} // namespace
