#include "script/SqlServerRewrite.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace script {
namespace {

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Follows the text as SQL Server reads it, one position at a time, to tell
// code from what is not code: a '...' literal, a [...] or "..." name, a -- line
// comment and a /* ... */ comment, which nests. An apostrophe in a comment or a
// name opens no literal, and "--" or "/*" inside a literal opens no comment.
class SqlScanner {
public:
    bool InCode() const { return state_ == State::Code; }

    // How many characters at `pos` move the scanner on as one step (two for a
    // comment's opening or closing pair and for a doubled quote in a name).
    std::size_t Step(std::string_view text, std::size_t pos) {
        const char c = text[pos];
        const char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
        switch (state_) {
        case State::Code:
            if (c == '\'') {
                state_ = State::Literal;
            } else if (c == '[') {
                state_ = State::BracketName;
            } else if (c == '"') {
                state_ = State::QuotedName;
            } else if (c == '-' && next == '-') {
                state_ = State::LineComment;
                return 2;
            } else if (c == '/' && next == '*') {
                state_ = State::BlockComment;
                depth_ = 1;
                return 2;
            }
            return 1;
        case State::Literal:
            // A doubled '' leaves and enters again: the same as staying.
            if (c == '\'') {
                state_ = State::Code;
            }
            return 1;
        case State::BracketName:
        case State::QuotedName: {
            const char close = state_ == State::BracketName ? ']' : '"';
            if (c != close) {
                return 1;
            }
            if (next == close) {
                return 2;
            }
            state_ = State::Code;
            return 1;
        }
        case State::LineComment:
            if (c == '\n' || c == '\r') {
                state_ = State::Code;
            }
            return 1;
        case State::BlockComment:
            if (c == '/' && next == '*') {
                ++depth_;
                return 2;
            }
            if (c == '*' && next == '/') {
                if (--depth_ == 0) {
                    state_ = State::Code;
                }
                return 2;
            }
            return 1;
        }
        return 1;
    }

private:
    enum class State { Code, Literal, BracketName, QuotedName, LineComment, BlockComment };
    State state_ = State::Code;
    int depth_ = 0;
};

// Replaces every occurrence of `from` in code with `to`, which is never
// longer, so the text is rewritten in place: what is still to be read always
// lies at or after what has been written.
void ReplaceInCode(std::string& text, std::string_view from, std::string_view to, bool wholeWord) {
    SqlScanner scanner;
    std::size_t read = 0;
    std::size_t write = 0;
    const std::string_view view(text);
    while (read < view.size()) {
        if (scanner.InCode() && view.substr(read, from.size()) == from &&
            (!wholeWord || read + from.size() == view.size() ||
             !IsWordChar(view[read + from.size()]))) {
            std::copy(to.begin(), to.end(), text.begin() + static_cast<std::ptrdiff_t>(write));
            write += to.size();
            read += from.size();
            continue;
        }
        const std::size_t step = scanner.Step(view, read);
        for (std::size_t i = 0; i < step && read < view.size(); ++i) {
            text[write++] = text[read++];
        }
    }
    text.resize(write);
}

} // namespace

void RewriteForSqlServerInPlace(std::string& text) {
    ReplaceInCode(text, "DELETE *", "DELETE ", false);
    ReplaceInCode(text, " TRUE", "1", true);
    ReplaceInCode(text, " FALSE", "0", true);
    ReplaceInCode(text, " MOD ", " % ", false);
}

std::string RewriteForSqlServer(const std::string& text) {
    std::string out = text;
    RewriteForSqlServerInPlace(out);
    return out;
}

} // namespace script
