/*
 * Substitutes variables in one left-to-right pass, gathering the text between them and their
 * values in a second string that replaces the statement only after the whole pass succeeds. Names
 * are looked up through VariableKey, so a map key not in capitals is never found. The first
 * unknown name ends the pass and leaves the details that DescribeUndefined puts into words.
 */
#include "script/ScriptVariables.h"

#include <algorithm>
#include <cctype>

namespace script {
namespace {

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The length of the name of a well-formed $(NAME) at `pos`, 0 when there is
// none there.
std::size_t NameAt(const std::string& text, std::size_t pos) {
    if (text.compare(pos, 2, "$(") != 0) {
        return 0;
    }
    std::size_t end = pos + 2;
    while (end < text.size() && IsNameChar(text[end])) {
        ++end;
    }
    // Gives 0 for "$()", "$(A-B)" and an unclosed "$(A", which then stay as plain text.
    if (end == pos + 2 || end >= text.size() || text[end] != ')') {
        return 0;
    }
    return end - pos - 2;
}

} // namespace

bool IsVariableName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), IsNameChar);
}

std::string VariableKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        // toupper is undefined for a negative char, hence the cast first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

bool ReplaceVariables(std::string& statement, const std::map<std::string, std::string>& variables,
                      int firstLine, UndefinedVariable& undefined) {
    std::string out;
    std::size_t copied = 0;
    std::size_t pos = statement.find('$');
    while (pos != std::string::npos) {
        // Skips both dollars, so "$$(X)" stays whole and X is not looked up.
        if (statement.compare(pos, 2, "$$") == 0) {
            pos = statement.find('$', pos + 2);
            continue;
        }
        const std::size_t length = NameAt(statement, pos);
        if (length == 0) {
            pos = statement.find('$', pos + 1);
            continue;
        }
        const std::string name = statement.substr(pos + 2, length);
        const auto found = variables.find(VariableKey(name));
        if (found == variables.end()) {
            const auto before = statement.begin() + static_cast<std::ptrdiff_t>(pos);
            undefined = {name,
                         firstLine + static_cast<int>(std::count(statement.begin(), before, '\n'))};
            return false;
        }
        out.append(statement, copied, pos - copied);
        out += found->second;
        // The 3 covers "$(" and ")": $(DB) at 4 resumes at 9. The search continues in the original
        // text, so a "$(" inside a value is not expanded.
        copied = pos + length + 3;
        pos = statement.find('$', copied);
    }
    if (copied > 0) {
        out.append(statement, copied, std::string::npos);
        statement.swap(out);
    }
    return true;
}

std::string DescribeUndefined(int firstLine, const UndefinedVariable& undefined) {
    return "the statement at line " + std::to_string(firstLine) + " uses the variable $(" +
           undefined.name + ") at line " + std::to_string(undefined.line) +
           ", which is not defined";
}

} // namespace script
