#include "script/PgStatementReader.h"

namespace script {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where a statement begins in `text`: past blanks and "--" comments, which
// psql does not send either; npos when there is nothing else.
std::size_t StatementStart(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
        } else if (text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
                ++i;
            }
        } else {
            return i;
        }
    }
    return npos;
}

// A CR before it stays, as psql reads a CR LF file's lines on Linux.
void DropLineEnd(std::string& text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
}

bool IsOpen(PgLexer::Mode mode) {
    return mode != PgLexer::Mode::Code;
}

} // namespace

bool PgStatementReader::ReadLine(ScriptStream& input, std::string& text) {
    if (input.AtEnd()) {
        return false;
    }
    const int before = input.LineNumber();
    // The ";" and whatever follows it on its line may come on top.
    input.AppendLine(text, maxStatement_ + 2);
    if (input.Failed()) {
        return false;
    }
    if (input.LineNumber() == before) {
        return false;
    }
    if (!input.Eof()) {
        text += input.LastLineEndedWithCr() ? "\r\n" : "\n";
    }
    line_ = input.LineNumber();
    return true;
}

bool PgStatementReader::SkipLeading(ScriptStream& input, std::string& text) {
    for (;;) {
        const std::size_t start = StatementStart(text);
        if (start != npos) {
            text.erase(0, start);
            return true;
        }
        text.clear();
        if (!ReadLine(input, text)) {
            return false;
        }
    }
}

bool PgStatementReader::Refuse(ScriptStream& input, std::string& statement) {
    // Nothing of it is kept: a part of a statement must never run.
    std::string().swap(statement);
    rest_.clear();
    lastLine_ = input.LineNumber();
    input.Fail(TooLongStatement(firstLine_, maxStatement_));
    return false;
}

void PgStatementReader::Scanned(PgLexer::Mode before) {
    const PgLexer::Mode now = lexer_.CurrentMode();
    if (IsOpen(now) && (!IsOpen(before) || before != now)) {
        openedAt_ = line_;
    }
}

// Gathers lines onto `statement` (which begins the statement) until its ";"
// or the end of the data; gives the index of the ";" or npos.
std::size_t PgStatementReader::Gather(ScriptStream& input, std::string& statement) {
    lexer_.Reset();
    std::size_t from = 0;
    for (;;) {
        const PgLexer::Mode before = lexer_.CurrentMode();
        const std::size_t end = lexer_.Scan(statement, from);
        Scanned(before);
        if (end != npos || statement.size() > maxStatement_ + 1) {
            return end;
        }
        from = statement.size();
        if (!ReadLine(input, statement)) {
            return npos;
        }
    }
}

bool PgStatementReader::ReadNextStatement(ScriptStream& input, std::string& statement) {
    openAtEnd_ = PgLexer::Mode::Code;
    statement.swap(rest_);
    rest_.clear();
    line_ = restLine_;
    for (;;) {
        if (!SkipLeading(input, statement)) {
            statement.clear();
            firstLine_ = lastLine_ = line_;
            return input.LineTooLong() ? Refuse(input, statement) : false;
        }
        firstLine_ = line_;
        const std::size_t end = Gather(input, statement);
        lastLine_ = line_;
        if (input.LineTooLong() || (end == npos ? statement.size() : end) > maxStatement_) {
            return Refuse(input, statement);
        }
        if (end == npos) {
            openAtEnd_ = IsOpen(lexer_.CurrentMode()) ? lexer_.CurrentMode() : PgLexer::Mode::Code;
            if (!lexer_.SawToken()) {
                statement.clear();
                return false;
            }
            // psql joins a script's lines with line ends, so the last line's
            // own is no part of what it sends.
            DropLineEnd(statement);
            terminated_ = false;
            return true;
        }
        // Most statements end their line: then nothing of it is kept.
        if (StatementStart(std::string_view(statement).substr(end + 1)) != npos) {
            rest_.assign(statement, end + 1);
        }
        restLine_ = line_;
        statement.resize(end);
        if (lexer_.SawToken()) {
            terminated_ = true;
            return true;
        }
        // Only blanks and comments before the ";": no statement.
        statement.swap(rest_);
        rest_.clear();
    }
}

} // namespace script
