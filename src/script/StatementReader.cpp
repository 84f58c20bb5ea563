#include "script/StatementReader.h"

#include <algorithm>
#include <string_view>
#include <strings.h>

namespace script {
namespace {

bool StartsWithComment(std::string_view line) {
    return line.size() >= 2 && line[0] == '/' && line[1] == '*';
}

bool EndsWithSemicolon(std::string_view line) {
    return !line.empty() && line.back() == ';';
}

bool OddQuotes(std::string_view line) {
    return (std::count(line.begin(), line.end(), '\'') & 1) != 0;
}

bool IsGoAnyCase(std::string_view line) {
    return line.size() == 2 && strncasecmp(line.data(), "GO", 2) == 0;
}

constexpr std::size_t kJoin = 2; // the CR LF between two lines

} // namespace

bool StatementReader::Refuse(ScriptStream& input, std::string& statement) {
    // Nothing of it is kept: a part of a statement must never run.
    std::string().swap(statement);
    lastLine_ = input.LineNumber();
    input.Fail(TooLongStatement(firstLine_, maxStatement_));
    return false;
}

bool StatementReader::ReadNextStatement(ScriptStream& input, std::string& statement) {
    // A line may hold the whole statement and its final ";".
    const std::size_t lineLimit = maxStatement_ + 1;
    terminated_ = false;
    input.ReadLine(statement, lineLimit);
    // At the end every read yields an empty line, so this always stops.
    while ((!input.AtEnd() && statement.empty()) || StartsWithComment(statement)) {
        input.ReadLine(statement, lineLimit);
    }
    firstLine_ = input.LineNumber();
    if (input.LineTooLong()) {
        return Refuse(input, statement);
    }
    if (statement.empty()) {
        lastLine_ = firstLine_;
        return false;
    }

    bool inQuote = OddQuotes(statement);
    bool finished = !inQuote && (EndsWithSemicolon(statement) || statement == "GO");
    while (!finished && !input.AtEnd()) {
        // Each further line is read straight onto the statement, so a large
        // statement is held once. A "GO" line that ends the statement comes
        // off again, so its two bytes can always be read.
        const std::size_t mark = statement.size();
        statement += "\r\n";
        input.AppendLine(statement, std::max(lineLimit, mark + kJoin + 2));
        if (input.LineTooLong()) {
            return Refuse(input, statement);
        }
        const std::string_view line(statement.data() + mark + kJoin,
                                    statement.size() - mark - kJoin);
        if (!inQuote && IsGoAnyCase(line)) {
            statement.resize(mark);
            finished = true;
            break;
        }
        if (statement.size() > lineLimit) {
            return Refuse(input, statement);
        }
        inQuote ^= OddQuotes(line);
        finished = !inQuote && EndsWithSemicolon(line);
    }
    lastLine_ = input.LineNumber();
    terminated_ = finished;
    if (EndsWithSemicolon(statement)) {
        statement.pop_back();
    }
    if (statement.size() > maxStatement_) {
        return Refuse(input, statement);
    }
    return true;
}

} // namespace script
