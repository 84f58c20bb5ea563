// Variables in a script's statements, written $(NAME) as scripts for SQL
// Server's command-line tools write them: the text is replaced before a
// statement is shown or run, inside string literals too, because the
// statement is never parsed for them.
#pragma once

#include <map>
#include <string>

namespace script {

struct UndefinedVariable {
    std::string name; // as the statement spells it
    int line = 0;     // the script line it stands on
};

// Replaces in `statement` every $(NAME) whose NAME (letters, digits and "_")
// is a key of `variables` (keys in capitals; names match whatever their
// case) by its value. "$$" and a "$(" that does not close on a name are left
// as they are. False, with `undefined` set and `statement` unchanged, when a
// well-formed $(NAME) names no variable; `firstLine` is the statement's first
// script line, from which the line of that name is counted.
// What stops a statement that names `undefined`: "the statement at line N
// uses the variable $(X) at line M, which is not defined".
std::string DescribeUndefined(int firstLine, const UndefinedVariable& undefined);

bool ReplaceVariables(std::string& statement, const std::map<std::string, std::string>& variables,
                      int firstLine, UndefinedVariable& undefined);

// True when `name` may name a variable: not empty, letters, digits and "_".
bool IsVariableName(const std::string& name);

// `name` in capitals, as variables are keyed.
std::string VariableKey(const std::string& name);

} // namespace script
