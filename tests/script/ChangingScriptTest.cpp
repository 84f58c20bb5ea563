// A script that another program changes while a run waits on a slow
// statement: cut short, replaced by a rename, saved again in place (also
// with the same length, anywhere in a large file), or appended to. Only the
// last may go on, and a last line its writer may not be done with does not
// run; the others stop the run before a statement read from the changed file
// runs.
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
    // Comment lines before and after the DELETE, in bytes: past the
    // reader's first chunk, the DELETE is read from the file only after the
    // change.
    std::size_t before;
    std::size_t after;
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
std::string Padding(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += "/* padding line " + std::to_string(i) + " of a long comment block */\n";
    }
    return text;
}

std::string Script(std::size_t before, std::size_t after) {
    return "DROP TABLE IF EXISTS t_x;\nCREATE TABLE t_x (id INT);\n"
           "INSERT INTO t_x SELECT generate_series(1, 10);\n" +
           kSlow + ";\n" + Padding(before) + "DELETE FROM t_x WHERE id = 5;\n" + Padding(after);
}

// The DELETE's "id = 5" made "id > 0" in place: the file keeps its length.
void KeepLengthEdit(const std::filesystem::path& path, const std::string& text) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(text.find("id = 5")));
    file << "id > 0";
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
SaveInPlace(const std::function<std::string(const std::string&)>& edit) {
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
    const std::string text = WithTable(Script(change.before, change.after), table);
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
            EXPECT_NE(line, "DELETE FROM " + table + " WHERE id > 0") << "the changed DELETE ran";
            EXPECT_NE(line, "DELETE FROM " + table) << "a partly written line ran";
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
const std::string kUnfinished =
    "The statement that begins at line 6 has no terminator and the script file grew while it "
    "was being read: it was not run, as whoever writes the file may not be done with it";
constexpr std::size_t kLarge = 1500 * 1000;

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingScriptTest,
    ::testing::Values(
        Change{"cut_after_the_chunk", kLarge, 0, Truncate, kShorter, 10},
        Change{"cut_inside_the_chunk", 0, 0, Truncate, kShorter, 10},
        Change{"replaced", kLarge, 0, ReplaceByRename, kReplaced, 10},
        Change{"replaced_small", 0, 0, ReplaceByRename, kReplaced, 10},
        // A line more at the top: the file's first bytes differ.
        Change{"saved_with_a_new_first_line", kLarge, 0, SaveInPlace([](const std::string& script) {
                   std::string out = "-- saved again\n" + script;
                   return out.substr(0, out.rfind(" WHERE")) + ";\n";
               }),
               kRewritten, 10},
        // A line more in the middle: everything after it moved, so the bytes
        // read last are not where they were.
        Change{"saved_with_a_line_in_the_middle", kLarge, 0,
               SaveInPlace([](const std::string& script) {
                   const auto at = script.find("/* padding line 500 ");
                   std::string out = script.substr(0, at) + "/* one more */\n" + script.substr(at);
                   return out.substr(0, out.rfind(" WHERE")) + ";\n";
               }),
               kRewritten, 10},
        // Appending is allowed: what is added runs as well.
        // The same length, the DELETE in the middle of 300 KB and of 1.5 MiB,
        // and at the end of 2.25 MB: beyond the first and last bytes read.
        Change{"kept_length_300kb", 150 * 1000, 150 * 1000, KeepLengthEdit, kRewritten, 10},
        Change{"kept_length_1_5mib", 768 * 1024, 768 * 1024, KeepLengthEdit, kRewritten, 10},
        Change{"kept_length_at_the_end", 2250 * 1000, 0, KeepLengthEdit, kRewritten, 10},
        // Another program appends "DELETE FROM t_x" and is about to add its
        // WHERE: the DELETE already there runs, the unfinished one does not.
        Change{"partly_written_last_line", 0, 0,
               [](const std::filesystem::path& path, const std::string& text) {
                   const auto at = text.find("DELETE FROM ");
                   std::ofstream(path, std::ios::binary | std::ios::app)
                       << text.substr(at, text.find(" WHERE", at) - at);
               },
               kUnfinished, 9},
        Change{"appended", kLarge, 0,
               [](const std::filesystem::path& path, const std::string&) {
                   std::ofstream(path, std::ios::binary | std::ios::app)
                       << "INSERT INTO t_appended VALUES (11), (12);\n";
               },
               "", 11},
        Change{"deleted", kLarge, 0,
               [](const std::filesystem::path& path, const std::string&) {
                   std::filesystem::remove(path);
               },
               "", 9}),
    [](const auto& tp) { return std::string(tp.param.name); });

} // namespace
