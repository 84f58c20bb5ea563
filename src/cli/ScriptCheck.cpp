/*
 * Checks a script without running it, and turns warnings into JSON. CheckScript reads statement
 * after statement through one ScriptChecker, prints the warnings as they come and derives the exit
 * status from their number.
 */
#include "cli/ScriptCheck.h"

#include "script/ScriptStream.h"

#include <nlohmann/json.hpp>

namespace cli {

int CheckScript(const std::string& path, core::ScriptDialect dialect, std::FILE* out,
                std::FILE* err) {
    script::ScriptStream input;
    if (!input.Open(path)) {
        std::fprintf(err, "nrvsqldivevi-cli: cannot open %s: %s\n", path.c_str(),
                     input.OpenError().c_str());
        return 2;
    }
    script::ScriptChecker checker(dialect);
    std::string statement;
    std::vector<script::ScriptWarning> warnings;
    int found = 0;
    while (!checker.AtEnd(input)) {
        const bool read = checker.ReadNextStatement(input, statement, warnings);
        // Tested before the warnings are printed: a failed read ends with 2 even when earlier
        // findings are already out.
        if (input.Failed()) {
            const std::string& why = input.FailureText();
            std::fprintf(err, "nrvsqldivevi-cli: unable to read %s%s%s\n", path.c_str(),
                         why.empty() ? "" : ": ", why.c_str());
            return 2;
        }
        for (const script::ScriptWarning& w : warnings) {
            std::fprintf(out, "%s:%d: warning: %s\n", path.c_str(), w.line, w.text.c_str());
            ++found;
        }
        // Comes after the printing, so warnings delivered with a last read that holds no statement
        // still count.
        if (!read || statement.empty()) {
            break;
        }
    }
    return found > 0 ? 1 : 0;
}

nlohmann::ordered_json WarningsJson(const std::vector<script::ScriptWarning>& warnings) {
    // Made an array explicitly, so that no warnings give [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const script::ScriptWarning& w : warnings) {
        list.push_back({{"line", w.line}, {"message", w.text}});
    }
    return list;
}

} // namespace cli
