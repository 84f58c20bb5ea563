#include "script/StatementReader.h"

#include <algorithm>
#include <strings.h>

namespace script {
namespace {

bool StartsWithComment(const std::string& line) {
    return line.size() >= 2 && line[0] == '/' && line[1] == '*';
}

bool EndsWithSemicolon(const std::string& line) {
    return !line.empty() && line.back() == ';';
}

bool OddQuotes(const std::string& line) {
    return (std::count(line.begin(), line.end(), '\'') & 1) != 0;
}

bool IsGoAnyCase(const std::string& line) {
    return line.size() == 2 && strncasecmp(line.c_str(), "GO", 2) == 0;
}

} // namespace

bool StatementReader::ReadNextStatement(ScriptStream& input, std::string& statement) {
    input.ReadLine(statement);
    // At the end every read yields an empty line, so this always stops.
    while ((!input.AtEnd() && statement.empty()) || StartsWithComment(statement)) {
        input.ReadLine(statement);
    }
    if (statement.empty()) {
        firstLine_ = lastLine_ = input.LineNumber();
        return false;
    }
    firstLine_ = input.LineNumber();

    bool inQuote = OddQuotes(statement);
    bool finished = !inQuote && (EndsWithSemicolon(statement) || statement == "GO");
    while (!finished && !input.AtEnd()) {
        input.ReadLine(line_);
        if (!inQuote && IsGoAnyCase(line_)) {
            break;
        }
        statement += "\r\n";
        statement += line_;
        inQuote ^= OddQuotes(line_);
        finished = !inQuote && EndsWithSemicolon(line_);
    }
    lastLine_ = input.LineNumber();
    if (EndsWithSemicolon(statement)) {
        statement.pop_back();
    }
    return true;
}

} // namespace script
