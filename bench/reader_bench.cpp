// Reader throughput: MB/s of cutting a script into statements, against a plain
// line-reading loop (POSIX getline) over the same file, which is the limit;
// and what the look at the file after each statement, which a run makes, costs
// a statement.
//
//   reader_bench FILE [FILE...]     measure existing scripts
//   reader_bench --make DIR MB      write short.sql, long.sql and long_pg.sql of MB each
//
// Each file is read five ways: the line loop, the program's own reader, the
// check of --check over it, the reader of --dialect postgresql and the check
// with that dialect. long_pg.sql is long.sql with each statement ended by a
// ";" instead of a GO line, which psql's rules do not know.
#include "script/ScriptChecker.h"
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The process's processor time (user and system), not the wall clock: on a
// machine that other work shares, a way that is paused for another program
// would otherwise look slower than it is.
struct Start {
    std::clock_t at = std::clock();
};

double Seconds(Start start) {
    return static_cast<double>(std::clock() - start.at) / CLOCKS_PER_SEC;
}

void MakeLongPg(const std::string& dir, long target) {
    std::FILE* f = std::fopen((dir + "/long_pg.sql").c_str(), "wb");
    long written = 0;
    for (long i = 0; written < target; ++i) {
        written += std::fprintf(f, "INSERT INTO notes (id, body)\nVALUES (%ld,\n'", i);
        for (int line = 0; line < 40; ++line) {
            written += std::fprintf(f, "line %d of a note that says it''s long; GO on\n", line);
        }
        written += std::fprintf(f, "');\n");
    }
    std::fclose(f);
}

void Make(const std::string& dir, long megabytes) {
    const long target = megabytes * 1024 * 1024;
    {
        std::FILE* f = std::fopen((dir + "/short.sql").c_str(), "wb");
        long written = 0;
        for (long i = 0; written < target; ++i) {
            written += std::fprintf(f, "INSERT INTO t VALUES (%ld, 'name %ld');\n", i, i);
        }
        std::fclose(f);
    }
    {
        std::FILE* f = std::fopen((dir + "/long.sql").c_str(), "wb");
        long written = 0;
        for (long i = 0; written < target; ++i) {
            written += std::fprintf(f, "INSERT INTO notes (id, body)\nVALUES (%ld,\n'", i);
            for (int line = 0; line < 40; ++line) {
                written += std::fprintf(f, "line %d of a note that says it''s long; GO on\n", line);
            }
            written += std::fprintf(f, "')\nGO\n");
        }
        std::fclose(f);
    }
    MakeLongPg(dir, target);
}

double LineLoop(const std::string& path, long& lines) {
    const Start start;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    lines = 0;
#ifdef _WIN32
    // The Windows C runtime has no getline; its limit is the fgets loop.
    static char buffer[1 << 16];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        lines += std::strchr(buffer, '\n') != nullptr ? 1 : 0;
    }
#else
    char* line = nullptr;
    std::size_t cap = 0;
    while (getline(&line, &cap, f) >= 0) {
        ++lines;
    }
    std::free(line);
#endif
    std::fclose(f);
    return Seconds(start);
}

// `look`: the file is looked at after each statement, as a run does.
double Reader(const std::string& path, core::ScriptDialect dialect, long& statements,
              bool look = false) {
    const Start start;
    script::ScriptStream input;
    input.Open(path);
    const auto reader = script::MakeScriptReader(dialect);
    std::string statement;
    statements = 0;
    while (!reader->AtEnd(input) && reader->ReadNextStatement(input, statement)) {
        if (look) {
            input.CheckUnchanged();
        }
        ++statements;
    }
    if (input.Failed()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), input.FailureText().c_str());
    }
    return Seconds(start);
}

double Check(const std::string& path, core::ScriptDialect dialect, long& warnings) {
    const Start start;
    script::ScriptStream input;
    input.Open(path);
    script::ScriptChecker checker(dialect);
    std::string statement;
    std::vector<script::ScriptWarning> found;
    warnings = 0;
    while (!checker.AtEnd(input) && checker.ReadNextStatement(input, statement, found)) {
        warnings += static_cast<long>(found.size());
    }
    return Seconds(start);
}

// The best of three runs, so the page cache is warm for every way.
template <typename F> double Best(F&& f) {
    double best = f();
    for (int k = 0; k < 2; ++k) {
        best = std::min(best, f());
    }
    return best;
}

void Measure(const char* path) {
    struct stat st {};
    stat(path, &st);
    const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    long lines = 0;
    long statements = 0;
    long pgStatements = 0;
    long warnings = 0;
    long pgWarnings = 0;
    using core::ScriptDialect;
    const double loop = Best([&] { return LineLoop(path, lines); });
    const double reader = Best([&] { return Reader(path, ScriptDialect::Default, statements); });
    const double check = Best([&] { return Check(path, ScriptDialect::Default, warnings); });
    const double pg = Best([&] { return Reader(path, ScriptDialect::PostgreSql, pgStatements); });
    const double pgCheck = Best([&] { return Check(path, ScriptDialect::PostgreSql, pgWarnings); });
    const double looked =
        Best([&] { return Reader(path, ScriptDialect::Default, statements, true); });
    std::printf("%-40s %6.0f %7.0f %7.0f %7.0f (%4.2f) %7.0f (%4.2f) %7.0f (%4.2f) %9ld %9ld %6ld "
                "%6ld %8.0f\n",
                path, mb, mb / loop, mb / reader, mb / check, reader / check, mb / pg, reader / pg,
                mb / pgCheck, reader / pgCheck, statements, pgStatements, warnings, pgWarnings,
                1e9 * (looked - reader) / static_cast<double>(std::max(statements, 1L)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--make") {
        Make(argv[2], std::atol(argv[3]));
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: reader_bench FILE... | reader_bench --make DIR MB\n");
        return 64;
    }
    std::printf("%-40s %6s %7s %7s %14s %14s %14s %9s %9s %6s %6s %8s\n", "file", "MB", "limit",
                "reader", "check (ratio)", "pg (ratio)", "pg check", "stmts", "pg stmts", "warn",
                "pg war", "look ns");
    for (int i = 1; i < argc; ++i) {
        Measure(argv[i]);
    }
    return 0;
}
