// --dialect postgresql against psql itself: every script of the corpus is
// run through psql, whose log file (-L) records each query exactly as psql
// sent it, and through the reader; the two must cut it alike.
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"
#include "support/PgServer.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string PsqlPath() {
    std::string best;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path psql = entry.path() / "bin" / "psql";
        if (fs::exists(psql) && psql.string() > best) {
            best = psql.string();
        }
    }
    return best;
}

// The queries of a psql log file, each as psql sent it.
std::vector<std::string> LoggedQueries(const std::string& log) {
    const std::string open = "********* QUERY **********\n";
    const std::string close = "\n**************************\n";
    std::vector<std::string> queries;
    std::size_t at = 0;
    while ((at = log.find(open, at)) != std::string::npos) {
        at += open.size();
        const std::size_t end = log.find(close, at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a query block without its end in psql's log";
            break;
        }
        queries.push_back(log.substr(at, end - at));
        at = end + close.size();
    }
    return queries;
}

// Whether a query holds nothing but blanks, comments and ";": the server
// does nothing with it, and the reader makes no statement of it.
bool IsEmptyQuery(const std::string& q) {
    std::size_t i = 0;
    int depth = 0;
    while (i < q.size()) {
        if (depth > 0 && q.compare(i, 2, "*/") == 0) {
            --depth;
            i += 2;
        } else if (q.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (depth == 0 && q.compare(i, 2, "--") == 0) {
            i = q.find('\n', i);
            i = i == std::string::npos ? q.size() : i;
        } else if (depth > 0 || std::isspace(static_cast<unsigned char>(q[i])) || q[i] == ';') {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<std::string> ReaderQueries(const fs::path& script) {
    script::ScriptStream input;
    EXPECT_TRUE(input.Open(script.string()));
    const auto reader = script::MakeScriptReader(core::ScriptDialect::PostgreSql);
    std::vector<std::string> statements;
    std::string statement;
    while (!reader->AtEnd(input) && reader->ReadNextStatement(input, statement)) {
        statements.push_back(statement);
        if (statements.size() > 10000) {
            ADD_FAILURE() << "the reader does not come to an end";
            break;
        }
    }
    EXPECT_FALSE(input.Failed()) << input.FailureText();
    return statements;
}

TEST(PgAgreementTest, TheReaderCutsEveryCorpusScriptAsPsqlDoes) {
    nrv::test::PgServer* pg = nrv::test::PgServer::Shared();
    ASSERT_NE(pg, nullptr) << nrv::test::PgServer::StartError();
    const std::string psql = PsqlPath();
    ASSERT_FALSE(psql.empty()) << "no psql under /usr/lib/postgresql";
    nrv::test::TempDir dir;
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(NRV_PG_CORPUS_DIR)) {
        const fs::path& script = entry.path();
        SCOPED_TRACE(script.filename().string());
        ++scripts;
        // A database of its own, so the scripts' objects never meet.
        const std::string db = "corpus_" + script.stem().string();
        ASSERT_TRUE(pg->Psql("DROP DATABASE IF EXISTS " + db));
        ASSERT_TRUE(pg->Psql("CREATE DATABASE " + db));
        const fs::path log = dir / (db + ".log");
        const std::string command =
            psql + " -X -q -h 127.0.0.1 -p " + std::to_string(pg->Port()) + " -U postgres -d " +
            db + " --echo-queries -o /dev/null -L " + log.string() + " -f " + script.string() +
            " > " + (dir / "echo.txt").string() + " 2> " + (dir / "err.txt").string();
        ASSERT_EQ(std::system(command.c_str()), 0) << nrv::test::ReadFile(dir / "err.txt");

        std::vector<std::string> sent;
        for (const std::string& q : LoggedQueries(nrv::test::ReadFile(log))) {
            if (!IsEmptyQuery(q)) {
                sent.push_back(q);
            }
        }
        const std::vector<std::string> cut = ReaderQueries(script);
        ASSERT_EQ(cut.size(), sent.size()) << "psql's echo:\n"
                                           << nrv::test::ReadFile(dir / "echo.txt");
        for (std::size_t i = 0; i < cut.size(); ++i) {
            // psql sends the ";" that ends a statement; the reader leaves it
            // off, as the program's own reader does. The last statement may
            // have none.
            const bool last = i + 1 == cut.size();
            EXPECT_TRUE(sent[i] == cut[i] + ";" || (last && sent[i] == cut[i]))
                << "statement " << i + 1 << "\npsql sent:   [" << sent[i] << "]\nreader gave: ["
                << cut[i] << "]";
        }
    }
    EXPECT_GE(scripts, 6);
}

} // namespace
