// Reader throughput: MB/s of cutting a script into statements, against a plain
// line-reading loop (POSIX getline) over the same file, which is the limit;
// then the same with the look at the file after each statement that a run and
// --split make, and what that look costs a statement.
//
//   reader_bench FILE [FILE...]     measure existing scripts
//   reader_bench --make DIR MB      write short.sql and long.sql of MB each
#include "script/ScriptStream.h"
#include "script/StatementReader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
}

double LineLoop(const std::string& path, long& lines) {
    const auto start = std::chrono::steady_clock::now();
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

double Reader(const std::string& path, long& statements, bool check) {
    const auto start = std::chrono::steady_clock::now();
    script::ScriptStream input;
    input.Open(path);
    script::StatementReader reader;
    std::string statement;
    statements = 0;
    while (!input.Eof() && reader.ReadNextStatement(input, statement)) {
        if (check) {
            input.CheckUnchanged();
        }
        ++statements;
    }
    if (input.Failed()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), input.FailureText().c_str());
    }
    return Seconds(start);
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
    std::printf("%-44s %8s %11s %12s %12s %12s %7s %13s\n", "file", "MB", "limit MB/s",
                "reader MB/s", "checked MB/s", "statements", "ratio", "check ns/stmt");
    for (int i = 1; i < argc; ++i) {
        struct stat st {};
        stat(argv[i], &st);
        const double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
        long lines = 0;
        long statements = 0;
        // Each measured twice, the better run kept, so the page cache is warm for all.
        double loop = LineLoop(argv[i], lines);
        loop = std::min(loop, LineLoop(argv[i], lines));
        double reader = Reader(argv[i], statements, false);
        reader = std::min(reader, Reader(argv[i], statements, false));
        double checked = Reader(argv[i], statements, true);
        checked = std::min(checked, Reader(argv[i], statements, true));
        std::printf("%-44s %8.0f %11.0f %12.0f %12.0f %12ld %6.2fx %13.0f\n", argv[i], mb,
                    mb / loop, mb / reader, mb / checked, statements, loop / checked,
                    1e9 * (checked - reader) / static_cast<double>(statements));
    }
    return 0;
}
