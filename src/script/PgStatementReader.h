// Cuts a script into statements as PostgreSQL's psql does (see PgLexer):
// a ";" outside quotes, comments, dollar quotes and parentheses ends a
// statement wherever it stands in a line, so a line may hold several.
// A statement is its text as written, line ends and all, from its first
// character that is no blank and no "--" comment up to the ";" (which is
// left off). Pieces that hold only blanks and comments are no statements.
// At the end of the data the text gathered so far is the last statement,
// even inside an open quote.
#pragma once

#include "script/PgLexer.h"
#include "script/ScriptStream.h"
#include "script/StatementLimit.h"

#include <cstddef>
#include <string>

namespace script {

class PgStatementReader {
public:
    // `maxStatementBytes` is the longest statement accepted, its final ";"
    // not counted (tests use a small one).
    explicit PgStatementReader(std::size_t maxStatementBytes = kMaxStatementBytes)
        : maxStatement_(maxStatementBytes) {}

    // Replaces `statement` with the next statement. False when no statement
    // is left; also, with an empty statement, when one over the limit failed
    // the input with a text that says so.
    bool ReadNextStatement(ScriptStream& input, std::string& statement);

    // The lines (from 1) of the last statement's first character and of its
    // ";" (or of the last line read, at the end of the data).
    int FirstLine() const { return firstLine_; }
    int LastLine() const { return lastLine_; }
    // False when the statement read last was ended by the end of the input
    // rather than by a ";".
    bool Terminated() const { return terminated_; }
    // True when neither the stream nor the reader holds more of the script.
    bool AtEnd(const ScriptStream& input) const { return input.AtEnd() && rest_.empty(); }

    // What the last statement left open when the data ran out (Code when
    // nothing), and the line where that quote or comment began.
    PgLexer::Mode OpenAtEnd() const { return openAtEnd_; }
    int OpenedAtLine() const { return openedAt_; }

private:
    bool ReadLine(ScriptStream& input, std::string& text);
    bool SkipLeading(ScriptStream& input, std::string& text);
    bool Refuse(ScriptStream& input, std::string& statement);
    std::size_t Gather(ScriptStream& input, std::string& statement);
    void Scanned(PgLexer::Mode before);

    std::size_t maxStatement_;
    PgLexer lexer_;
    // What followed the ";" that ended the last statement, and its line.
    std::string rest_;
    int restLine_ = 0;
    int line_ = 0; // the line the text read last belongs to
    int firstLine_ = 0;
    int lastLine_ = 0;
    bool terminated_ = true;
    PgLexer::Mode openAtEnd_ = PgLexer::Mode::Code;
    int openedAt_ = 0;
};

} // namespace script
