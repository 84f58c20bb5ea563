// A script file that another program changes between two statements, read
// the way a run reads it: a statement, then a look at the file before the
// next one. Any change to what the file held stops the reading before a
// statement of the new version comes out, wherever the change is and however
// large the file; only growing at the end (and deletion) lets it go on, and a
// last statement without a terminator in a file that grew is refused.
#include "script/ScriptStream.h"
#include "script/StatementReader.h"
#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Statements of about 100 bytes up to `size` bytes in all, each one line.
std::string Script(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text +=
            "INSERT INTO t VALUES (" + std::to_string(i) + ", '" + std::string(60, 'x') + "');\n";
    }
    return text;
}

// Writes `text` over the file's own bytes at `at`, as a save in place of an
// edit that keeps the length.
void Overwrite(const fs::path& path, std::size_t at, const std::string& text) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(at));
    file << text;
}

using Apply = std::function<void(const fs::path&, const std::string& text)>;

// The same length, one letter of a quoted value changed near `fraction` of
// the file: bytes the reader has had, or not yet.
Apply EditAt(double fraction) {
    return [fraction](const fs::path& path, const std::string& text) {
        const auto at =
            text.find('x', static_cast<std::size_t>(fraction * static_cast<double>(text.size())));
        Overwrite(path, at, "y");
    };
}

Apply Append(const std::string& more) {
    return [more](const fs::path& path, const std::string&) {
        std::ofstream(path, std::ios::binary | std::ios::app) << more;
    };
}

struct Change {
    const char* name;
    std::size_t size;
    Apply apply;
    // The start of the reason the reading stops with; empty when it goes on
    // to the end.
    std::string stop;
    // Statements the reading gives after the change when it goes on.
    std::vector<std::string> added;
};

const std::string kRewritten = "The script file was rewritten";
const std::string kShorter = "The script file got shorter";
const std::string kReplaced = "The script file was replaced";
const std::string kUnterminated = "The statement that begins at line ";

constexpr std::size_t k300K = 300 * 1000;
constexpr std::size_t k2M = 2 * 1000 * 1000;

// The ways a file may change that the table below names.
void EditKeepingTheWriteTime(const fs::path& path, const std::string& text) {
    const auto before = fs::last_write_time(path);
    EditAt(0.7)(path, text);
    fs::last_write_time(path, before);
}

void SaveWholeOneLineLonger(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << text.substr(0, text.size() / 2) << "SELECT 1;\n"
        << text.substr(text.size() / 2);
}

void CutShort(const fs::path& path, const std::string& text) {
    fs::resize_file(path, text.size() / 2);
}

void ReplaceByRename(const fs::path& path, const std::string& text) {
#ifdef _WIN32
    // Wine renames over no file that is open, and a deleted one stays at its
    // path while it is open: the old file is moved aside and a new one made
    // at the path.
    fs::rename(path, path.string() + ".old");
    std::ofstream(path, std::ios::binary) << text;
#else
    const fs::path fresh = path.string() + ".new";
    std::ofstream(fresh, std::ios::binary) << text;
    fs::rename(fresh, path);
#endif
}

void Delete(const fs::path& path, const std::string&) {
    fs::remove(path);
}

std::vector<Change> Changes() {
    return {
        {"in place at the start, 300 KB", k300K, EditAt(0.0), kRewritten, {}},
        {"in place in the middle, 300 KB", k300K, EditAt(0.5), kRewritten, {}},
        {"in place at the end, 300 KB", k300K, EditAt(0.999), kRewritten, {}},
        {"in place at the start, 2 MB", k2M, EditAt(0.0), kRewritten, {}},
        {"in place in the middle, 2 MB", k2M, EditAt(0.5), kRewritten, {}},
        // Not read yet when the file changed: a statement of the new version
        // all the same.
        {"in place at the end, 2 MB", k2M, EditAt(0.999), kRewritten, {}},
        {"in place with the write time put back", k2M, EditKeepingTheWriteTime, kRewritten, {}},
        {"saved whole again, one line longer", k2M, SaveWholeOneLineLonger, kRewritten, {}},
        {"cut short", k2M, CutShort, kShorter, {}},
        {"replaced by a rename", k2M, ReplaceByRename, kReplaced, {}},
        {"appended to",
         k2M,
         Append("DELETE FROM t WHERE id = 5;\nGO\n"),
         "",
         {"DELETE FROM t WHERE id = 5", "GO"}},
        {"appended to, a statement on two lines",
         k300K,
         Append("DELETE FROM t\nWHERE id = 5;\n"),
         "",
         {"DELETE FROM t\r\nWHERE id = 5"}},
        {"deleted", k2M, Delete, "", {}},
        // Its writer may be about to add " WHERE id = 5;".
        {"appended to, the last line partly written",
         k300K,
         Append("DELETE FROM t"),
         kUnterminated,
         {}},
        {"appended to, the last statement without a terminator",
         k300K,
         Append("DELETE FROM t\nWHERE id = 5\n"),
         kUnterminated,
         {}},
    };
}

struct Outcome {
    std::vector<std::string> statements; // after the first
    std::string failure;
};

// Reads the file as a run does, with `change` made right after the first
// statement.
Outcome ReadChanging(const fs::path& path, const std::function<void()>& change) {
    script::ScriptStream input;
    EXPECT_TRUE(input.Open(path.string())) << input.OpenError();
    script::StatementReader reader;
    std::string statement;
    Outcome out;
    bool first = true;
    while (!input.Eof()) {
        const bool read = reader.ReadNextStatement(input, statement);
        input.CheckUnchanged();
        if (read && !statement.empty() && !reader.Terminated()) {
            input.RefuseUnterminated(reader.FirstLine());
        }
        if (input.Failed()) {
            out.failure = input.FailureText();
            break;
        }
        if (!read || statement.empty()) {
            break;
        }
        if (first) {
            change();
            first = false;
        } else {
            out.statements.push_back(statement);
        }
    }
    return out;
}

// The statements of `text` after its first, as they read.
std::vector<std::string> Rest(const std::string& text) {
    std::vector<std::string> rest;
    for (std::size_t at = text.find('\n') + 1; at < text.size(); at = text.find('\n', at) + 1) {
        rest.push_back(text.substr(at, text.find(";\n", at) - at));
    }
    return rest;
}

TEST(ChangingFileTest, OnlyGrowingAtTheEndOrADeletionLetTheReadingGoOn) {
    nrv::test::TempDir dir;
    int round = 0;
    for (const Change& change : Changes()) {
        // Just written, times that have not settled yet, and the same a
        // little later, when a look at the times alone tells a change.
        for (const bool settled : {false, true}) {
            SCOPED_TRACE(std::string(change.name) + (settled ? ", settled" : ", just written"));
            const std::string text = Script(change.size);
            const fs::path path = dir.WriteFile("s" + std::to_string(++round) + ".sql", text);
            if (settled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
            const Outcome out = ReadChanging(path, [&] { change.apply(path, text); });
            const std::vector<std::string> rest = Rest(text);
            if (change.stop.empty()) {
                EXPECT_EQ(out.failure, "");
                std::vector<std::string> expected = rest;
                expected.insert(expected.end(), change.added.begin(), change.added.end());
                EXPECT_EQ(out.statements, expected);
                continue;
            }
            EXPECT_EQ(out.failure.rfind(change.stop, 0), 0u) << out.failure;
            // Nothing of the new version came out before the stop.
            ASSERT_LE(out.statements.size(), rest.size());
            for (std::size_t i = 0; i < out.statements.size(); ++i) {
                ASSERT_EQ(out.statements[i], rest[i]) << "statement " << i + 2;
            }
        }
    }
}

TEST(ChangingFileTest, AnUnchangedFileEndsItsLastStatementAtTheEndOfTheInput) {
    nrv::test::TempDir dir;
    const fs::path path = dir.WriteFile("s.sql", Script(k300K) + "DELETE FROM t\nWHERE id = 5");
    const Outcome out = ReadChanging(path, [] {});
    EXPECT_EQ(out.failure, "");
    ASSERT_FALSE(out.statements.empty());
    EXPECT_EQ(out.statements.back(), "DELETE FROM t\r\nWHERE id = 5");
}

} // namespace
