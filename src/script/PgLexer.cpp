#include "script/PgLexer.h"

#include <cstring>
#include <strings.h>

namespace script {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsIdentStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// What may follow the first character of a dollar quote's tag.
bool IsTagChar(unsigned char c) {
    return IsIdentStart(c) || IsDigit(c);
}

// What may follow the first character of an identifier: a "$" too, so that
// a$b$ is one name and opens no dollar quote.
bool IsIdentChar(unsigned char c) {
    return IsTagChar(c) || c == '$';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNewline(char c) {
    return c == '\n' || c == '\r';
}

bool Is(std::string_view word, const char* keyword) {
    return word.size() == std::strlen(keyword) &&
           strncasecmp(word.data(), keyword, word.size()) == 0;
}

char At(std::string_view text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

} // namespace

void PgLexer::Reset() {
    *this = PgLexer();
}

std::size_t PgLexer::Scan(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size()) {
        switch (mode_) {
        case Mode::Code: {
            const std::size_t next = ScanCode(text, i);
            if (next == npos) {
                i = text.size();
            } else if (text[next] == ';' && mode_ == Mode::Code) {
                return next;
            } else {
                i = next + 1;
            }
            break;
        }
        case Mode::Quote:
            i = ScanQuoted(text, i, '\'');
            break;
        case Mode::DoubleQuote:
            i = ScanQuoted(text, i, '"');
            break;
        case Mode::EscapeQuote:
            i = ScanEscapeQuote(text, i);
            break;
        case Mode::Dollar:
            i = ScanDollar(text, i);
            break;
        case Mode::LineComment:
            while (i < text.size() && !IsNewline(text[i])) {
                ++i;
            }
            if (i < text.size()) {
                mode_ = Mode::Code;
            }
            break;
        case Mode::BlockComment:
            i = ScanBlockComment(text, i);
            break;
        }
    }
    if (word_ != Word::None) {
        // A word is never cut by the end of a piece: pieces end at line ends.
        EndWord(text.substr(wordStart_, text.size() - wordStart_));
    }
    return npos;
}

// Runs through code up to a character that needs more than a look: gives the
// index of a ";" (checked by the caller), of the character that switched the
// mode (already consumed up to there), or npos at the end of the text.
std::size_t PgLexer::ScanCode(std::string_view text, std::size_t i) {
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (word_ == Word::Ident && IsIdentChar(c)) {
            continue;
        }
        if (word_ == Word::Number && IsDigit(c)) {
            continue;
        }
        if (word_ != Word::None && !(word_ == Word::Number && IsIdentStart(c))) {
            EndWord(text.substr(wordStart_, i - wordStart_));
        }
        if (IsSpace(static_cast<char>(c))) {
            continue;
        }
        if (IsIdentStart(c) || IsDigit(c)) {
            const std::size_t next = ScanWordStart(text, i);
            if (next != i) {
                return next;
            }
            continue;
        }
        const char next = At(text, i + 1);
        switch (c) {
        case ';':
            sawToken_ = sawToken_ || parenDepth_ > 0 || beginDepth_ > 0;
            if (parenDepth_ == 0 && beginDepth_ == 0) {
                return i;
            }
            continue;
        case '-':
            if (next == '-') {
                mode_ = Mode::LineComment;
                return i + 1;
            }
            break;
        case '/':
            if (next == '*') {
                mode_ = Mode::BlockComment;
                commentDepth_ = 1;
                return i + 1;
            }
            break;
        case '\'':
            mode_ = Mode::Quote;
            sawToken_ = true;
            return i;
        case '"':
            mode_ = Mode::DoubleQuote;
            sawToken_ = true;
            return i;
        case '$': {
            const std::size_t opened = OpenDollar(text, i);
            if (opened != npos) {
                return opened;
            }
            break;
        }
        case '(':
            ++parenDepth_;
            break;
        case ')':
            parenDepth_ -= parenDepth_ > 0 ? 1 : 0;
            break;
        default:
            break;
        }
        sawToken_ = true;
    }
    return npos;
}

// At a letter or digit outside a word: a string's prefix (E'', N'', B'',
// X'', U&'' or U&""), which switches the mode and gives the index of its
// quote; otherwise the start of a word, and `i` itself.
std::size_t PgLexer::ScanWordStart(std::string_view text, std::size_t i) {
    sawToken_ = true;
    const auto c = static_cast<unsigned char>(text[i]);
    const char lower = static_cast<char>(c | 0x20);
    const char next = At(text, i + 1);
    if (word_ == Word::None && next == '\'' &&
        (lower == 'e' || lower == 'n' || lower == 'b' || lower == 'x')) {
        mode_ = lower == 'e' ? Mode::EscapeQuote : Mode::Quote;
        return i + 1;
    }
    if (word_ == Word::None && lower == 'u' && next == '&' &&
        (At(text, i + 2) == '\'' || At(text, i + 2) == '"')) {
        mode_ = At(text, i + 2) == '\'' ? Mode::Quote : Mode::DoubleQuote;
        return i + 2;
    }
    if (IsDigit(c)) {
        word_ = Word::Number;
    } else {
        word_ = Word::Ident;
        wordStart_ = i;
    }
    return i;
}

// At a "$" in code: when it opens a dollar quote ($$ or $tag$), switches to
// it and gives the index of its last "$"; npos otherwise ($1 and the like).
std::size_t PgLexer::OpenDollar(std::string_view text, std::size_t i) {
    std::size_t j = i + 1;
    if (j < text.size() && IsIdentStart(static_cast<unsigned char>(text[j]))) {
        while (j < text.size() && IsTagChar(static_cast<unsigned char>(text[j]))) {
            ++j;
        }
    }
    if (j >= text.size() || text[j] != '$') {
        return npos;
    }
    tag_.assign(text.substr(i, j - i + 1));
    mode_ = Mode::Dollar;
    sawToken_ = true;
    return j;
}

std::size_t PgLexer::ScanDollar(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const void* found = std::memchr(text.data() + i, '$', text.size() - i);
        if (found == nullptr) {
            return text.size();
        }
        i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (text.compare(i, tag_.size(), tag_) == 0) {
            mode_ = Mode::Code;
            return i + tag_.size();
        }
        ++i;
    }
    return i;
}

// Inside '...' or "..." after the opening quote; a doubled quote stays
// inside. A piece ends at a line end, so a quote before it is never the
// first of a pair cut apart.
std::size_t PgLexer::ScanQuoted(std::string_view text, std::size_t i, char quote) {
    while (i < text.size()) {
        const void* found = std::memchr(text.data() + i, quote, text.size() - i);
        if (found == nullptr) {
            return text.size();
        }
        i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (At(text, i + 1) != quote) {
            mode_ = Mode::Code;
            return i + 1;
        }
        i += 2;
    }
    return i;
}

std::size_t PgLexer::ScanEscapeQuote(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '\'') {
            if (At(text, i + 1) == '\'') {
                i += 2;
                continue;
            }
            mode_ = Mode::Code;
            return i + 1;
        } else {
            ++i;
        }
    }
    return text.size();
}

std::size_t PgLexer::ScanBlockComment(std::string_view text, std::size_t i) {
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const char next = At(text, i + 1);
        if (c == '/' && next == '*') {
            ++commentDepth_;
            ++i;
        } else if (c == '*' && next == '/') {
            ++i;
            if (--commentDepth_ == 0) {
                mode_ = Mode::Code;
                return i + 1;
            }
        }
    }
    return i;
}

bool PgLexer::TracksBodies() const {
    // CREATE [OR REPLACE] FUNCTION|PROCEDURE, by the words' first letters.
    return leading_[0] == 'c' && (leading_[1] == 'f' || leading_[1] == 'p' ||
                                  (leading_[1] == 'o' && leading_[2] == 'r' &&
                                   (leading_[3] == 'f' || leading_[3] == 'p')));
}

void PgLexer::EndWord(std::string_view word) {
    const bool number = word_ == Word::Number;
    word_ = Word::None;
    if (number) {
        return;
    }
    if (wordCount_ < 4 && (Is(word, "create") || Is(word, "function") || Is(word, "procedure") ||
                           Is(word, "or") || Is(word, "replace"))) {
        leading_[wordCount_] = static_cast<char>(word[0] | 0x20);
    }
    ++wordCount_;
    if (parenDepth_ != 0 || !TracksBodies()) {
        return;
    }
    if (Is(word, "begin")) {
        ++beginDepth_;
    } else if (Is(word, "case")) {
        // CASE ends with END too; only inside a BEGIN does that matter.
        beginDepth_ += beginDepth_ >= 1 ? 1 : 0;
    } else if (Is(word, "end")) {
        beginDepth_ -= beginDepth_ > 0 ? 1 : 0;
    }
}

} // namespace script
