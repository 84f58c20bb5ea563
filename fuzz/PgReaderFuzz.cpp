// Fuzz target of the reader that follows psql's rules, and of the script
// check over both readers. For any input they must come to an end and stay
// inside their memory; each statement must be a piece of the input as
// written (no byte added or changed), begin with neither a blank nor a "--"
// comment, and come after the statement before it.
#include "script/ScriptChecker.h"
#include "script/ScriptReader.h"
#include "script/ScriptStream.h"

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

void CheckReader(std::string_view bytes) {
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    script::ScriptStream input = script::ScriptStream::FromBytes(bytes);
    const auto reader = script::MakeScriptReader(core::ScriptDialect::PostgreSql);
    std::string statement;
    std::size_t from = 0;
    int previousLast = 0;
    std::size_t calls = 0;
    while (!reader->AtEnd(input) && reader->ReadNextStatement(input, statement)) {
        const int first = reader->FirstLine();
        const int last = reader->LastLine();
        if (++calls > bytes.size() + 2) {
            Fail("more statements than bytes: the reader does not come to an end", first, last);
        }
        if (statement.empty() || statement[0] == ' ' || statement[0] == '\n' ||
            statement.rfind("--", 0) == 0) {
            Fail("a statement that is empty or begins with a blank or a comment", first, last);
        }
        const std::size_t at = text.find(statement, from);
        if (at == std::string_view::npos) {
            Fail("a statement that is not a piece of the input, in order", first, last);
        }
        if (first < previousLast || last < first) {
            Fail("line numbers out of order", first, last);
        }
        from = at + statement.size();
        previousLast = last;
    }
    if (input.Failed()) {
        Fail("a memory stream failed", previousLast, previousLast);
    }
}

void CheckWarnings(std::string_view bytes, core::ScriptDialect dialect) {
    script::ScriptStream input = script::ScriptStream::FromBytes(bytes);
    script::ScriptChecker checker(dialect);
    std::string statement;
    std::vector<script::ScriptWarning> warnings;
    std::size_t calls = 0;
    while (!checker.AtEnd(input) && checker.ReadNextStatement(input, statement, warnings)) {
        for (const script::ScriptWarning& w : warnings) {
            if (w.line < 1 || w.text.empty()) {
                Fail("a warning without its line or its text", w.line, w.line);
            }
        }
        if (statement.empty() || ++calls > bytes.size() + 2) {
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckReader(bytes);
    CheckWarnings(bytes, core::ScriptDialect::PostgreSql);
    CheckWarnings(bytes, core::ScriptDialect::Default);
    return 0;
}
