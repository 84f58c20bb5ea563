// Fuzz target of the statement reader. For any input it must come to an end,
// stay inside its memory, and return only the input's own lines: each
// statement is lines first..last of the input (less a closing "GO" line, plus
// one empty line read at the very end) joined by CR LF, less one final ";".
// Lines between statements are empty or begin with "/*". An empty statement
// comes only from a line holding just ";", where the script ends.
#include "script/ScriptStream.h"
#include "script/StatementReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, int first, int last) {
    std::fprintf(stderr, "reader property broken: %s (lines %d-%d)\n", what, first, last);
    std::abort();
}

// The lines as the stream yields them: split at LF, a CR before an LF
// dropped, a UTF-8 byte-order mark at the start removed.
std::vector<std::string> ModelLines(std::string_view data) {
    if (data.substr(0, 3) == "\xEF\xBB\xBF") {
        data.remove_prefix(3);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = data.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(data.substr(start));
            break;
        }
        std::string line(data.substr(start, lf - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = lf + 1;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            out += "\r\n";
        }
        out += lines[static_cast<std::size_t>(i - 1)];
    }
    return out;
}

bool Matches(const std::string& statement, const std::string& joined) {
    if (statement == joined) {
        return true;
    }
    return !joined.empty() && joined.back() == ';' &&
           statement == joined.substr(0, joined.size() - 1);
}

bool IsSkippable(const std::string& line) {
    return line.empty() || line.rfind("/*", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = ModelLines(bytes);
    const int count = static_cast<int>(lines.size());

    script::ScriptStream input = script::ScriptStream::FromBytes(bytes);
    script::StatementReader reader;
    std::string statement;
    int previousLast = 0;
    int calls = 0;
    while (!input.Eof()) {
        if (++calls > count + 2) {
            Fail("more calls than lines: the reader does not come to an end", previousLast, count);
        }
        const bool read = reader.ReadNextStatement(input, statement);
        const int first = reader.FirstLine();
        const int last = reader.LastLine();
        if (input.Failed()) {
            Fail("a memory stream failed", first, last);
        }
        if (!read) {
            for (int i = previousLast + 1; i <= std::min(last, count); ++i) {
                if (!IsSkippable(lines[static_cast<std::size_t>(i - 1)])) {
                    Fail("a statement line was skipped at the end", i, i);
                }
            }
            if (!statement.empty()) {
                Fail("the input ran out but a statement came back", first, last);
            }
            break;
        }
        if (first <= previousLast || last < first || last > count) {
            Fail("line numbers out of order", first, last);
        }
        if (statement.empty()) {
            // Only a lone ";" gives an empty statement, and a run stops there.
            if (first != last || lines[static_cast<std::size_t>(first - 1)] != ";") {
                Fail("an empty statement that is not a lone \";\" line", first, last);
            }
            break;
        }
        for (int i = previousLast + 1; i < first; ++i) {
            if (!IsSkippable(lines[static_cast<std::size_t>(i - 1)])) {
                Fail("a line that is neither empty nor a comment was skipped", i, i);
            }
        }
        const std::string all = Join(lines, first, last);
        const bool ok = Matches(statement, all) || Matches(statement, all + "\r\n") ||
                        (last > first && Matches(statement, Join(lines, first, last - 1)));
        if (!ok) {
            Fail("a statement is not the input's own lines", first, last);
        }
        previousLast = last;
    }
    return 0;
}
