#include "script/PgLexer.h"

#include <algorithm>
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

// Classes of bytes in code, looked up once per byte.
enum : std::uint8_t {
    kSpace = 1,
    kIdentStart = 2,
    kDigit = 4,
    // What may follow the first character of an identifier: a "$" too, so
    // that a$b$ is one name and opens no dollar quote.
    kIdentChar = 8,
    kSpecial = 16, // ; - / ' " $ ( )
};

struct ClassTable {
    std::uint8_t of[256] = {};
    ClassTable() {
        for (int c = 0; c < 256; ++c) {
            const auto u = static_cast<unsigned char>(c);
            of[c] = static_cast<std::uint8_t>((IsIdentStart(u) ? kIdentStart | kIdentChar : 0) |
                                              (IsDigit(u) ? kDigit | kIdentChar : 0));
        }
        for (const char c : {' ', '\t', '\n', '\r', '\f'}) {
            of[static_cast<unsigned char>(c)] = kSpace;
        }
        for (const char c : {';', '-', '/', '\'', '"', '$', '(', ')'}) {
            of[static_cast<unsigned char>(c)] |= kSpecial;
        }
        of[static_cast<unsigned char>('$')] |= kIdentChar;
    }
};

const ClassTable kClasses;

std::uint8_t ClassOf(char c) {
    return kClasses.of[static_cast<unsigned char>(c)];
}

bool IsNewline(char c) {
    return c == '\n' || c == '\r';
}

template <std::size_t N> bool Is(std::string_view word, const char (&keyword)[N]) {
    return word.size() == N - 1 && (word[0] | 0x20) == keyword[0] &&
           strncasecmp(word.data(), keyword, N - 1) == 0;
}

char At(std::string_view text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

// Inside '...' or "..." from `i` (after the opening quote): the index past
// the closing quote, or npos when the text ends first. A doubled quote stays
// inside.
std::size_t PastQuoted(std::string_view text, std::size_t i, char quote) {
    while (i < text.size()) {
        // Most strings are short: a look at a few bytes beats a call.
        const std::size_t near = std::min(text.size(), i + 16);
        while (i < near && text[i] != quote) {
            ++i;
        }
        if (i == near) {
            const void* found = std::memchr(text.data() + i, quote, text.size() - i);
            if (found == nullptr) {
                return npos;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        }
        if (At(text, i + 1) != quote) {
            return i + 1;
        }
        i += 2;
    }
    return npos;
}

} // namespace

void PgLexer::Reset() {
    mode_ = Mode::Code;
    sawToken_ = false;
    commentDepth_ = parenDepth_ = beginDepth_ = wordCount_ = 0;
    untracked_ = false;
    tag_.clear();
    std::memset(leading_, 0, sizeof leading_);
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
    return npos;
}

// Runs through code up to a character that needs more than a look: gives the
// index of a ";" (checked by the caller), of the character that switched the
// mode (already consumed up to there), or npos at the end of the text.
std::size_t PgLexer::ScanCode(std::string_view text, std::size_t i) {
    if (untracked_ && sawToken_) {
        return ScanPlainCode(text, i);
    }
    for (; i < text.size(); ++i) {
        if (untracked_ && sawToken_) {
            return ScanPlainCode(text, i);
        }
        const std::uint8_t cls = ClassOf(text[i]);
        if ((cls & kSpace) != 0) {
            continue;
        }
        if ((cls & kSpecial) != 0) {
            const std::size_t stop = Special(text, i);
            if (stop != npos) {
                return stop;
            }
            continue;
        }
        sawToken_ = true;
        if ((cls & kIdentStart) != 0) {
            const std::size_t quote = StringPrefix(text, i);
            if (quote != npos) {
                return quote;
            }
            // A word never runs past a piece: pieces end at line ends.
            std::size_t j = i + 1;
            while (j < text.size() && (ClassOf(text[j]) & kIdentChar) != 0) {
                ++j;
            }
            EndWord(text.substr(i, j - i));
            i = j - 1;
        } else if ((cls & kDigit) != 0) {
            while (i + 1 < text.size() && (ClassOf(text[i + 1]) & kDigit) != 0) {
                ++i;
            }
        }
    }
    return npos;
}

// Code once the words can no longer matter: only ; - / ' " $ ( ) need a
// look, and a letter before a quote or a "$" is looked back at.
std::size_t PgLexer::ScanPlainCode(std::string_view text, std::size_t i) {
    const std::size_t begin = i;
    for (;;) {
        while (i < text.size() && (ClassOf(text[i]) & kSpecial) == 0) {
            ++i;
        }
        if (i >= text.size()) {
            return npos;
        }
        if (text[i] == '\'') {
            const bool escapes = i > begin && (text[i - 1] | 0x20) == 'e' &&
                                 (i - 1 == begin || (ClassOf(text[i - 2]) & kIdentChar) == 0);
            if (escapes) {
                mode_ = Mode::EscapeQuote;
                return i;
            }
            // A plain string is passed over here, without leaving the loop.
            const std::size_t past = PastQuoted(text, i + 1, '\'');
            if (past == npos) {
                mode_ = Mode::Quote;
                return npos;
            }
            i = past;
            continue;
        }
        const char c = text[i];
        if (c == '(' || c == ')' || (c == '$' && InIdentifier(text, begin, i))) {
            parenDepth_ += c == '(' ? 1 : c == ')' && parenDepth_ > 0 ? -1 : 0;
            ++i;
            continue;
        }
        if (c == ';') {
            if (parenDepth_ == 0 && beginDepth_ == 0) {
                return i;
            }
            ++i;
            continue;
        }
        const std::size_t stop = Special(text, i);
        if (stop != npos) {
            return stop;
        }
        ++i;
    }
}

// Whether the "$" at `i` belongs to a name that began after `begin` (a$b$),
// rather than opening a dollar quote.
bool PgLexer::InIdentifier(std::string_view text, std::size_t begin, std::size_t i) {
    std::size_t j = i;
    while (j > begin && (ClassOf(text[j - 1]) & kIdentChar) != 0) {
        --j;
    }
    return j < i && (ClassOf(text[j]) & kIdentStart) != 0;
}

// At one of ; - / ' " $ ( ): the index where code stops (a ";" that ends the
// statement, or the last character of what switched the mode), or npos.
std::size_t PgLexer::Special(std::string_view text, std::size_t i) {
    const char next = At(text, i + 1);
    const bool comment = (text[i] == '-' && next == '-') || (text[i] == '/' && next == '*');
    if (text[i] == ';') {
        sawToken_ = parenDepth_ > 0 || beginDepth_ > 0 || sawToken_;
        return parenDepth_ == 0 && beginDepth_ == 0 ? i : npos;
    }
    sawToken_ = sawToken_ || !comment;
    switch (text[i]) {
    case '-':
        if (next == '-') {
            mode_ = Mode::LineComment;
            return i + 1;
        }
        return npos;
    case '/':
        if (next == '*') {
            mode_ = Mode::BlockComment;
            commentDepth_ = 1;
            return i + 1;
        }
        return npos;
    case '\'':
        mode_ = Mode::Quote;
        return i;
    case '"':
        mode_ = Mode::DoubleQuote;
        return i;
    case '$':
        return OpenDollar(text, i);
    case '(':
        ++parenDepth_;
        return npos;
    case ')':
        parenDepth_ -= parenDepth_ > 0 ? 1 : 0;
        return npos;
    default:
        return npos;
    }
}

// At a letter that begins a word: when it is a string's prefix (E'', N'',
// B'', X'', U&'' or U&""), switches the mode and gives the index of the
// quote; npos otherwise. A letter right after a digit prefixes nothing.
std::size_t PgLexer::StringPrefix(std::string_view text, std::size_t i) {
    if (i > 0 && (ClassOf(text[i - 1]) & kIdentChar) != 0) {
        return npos;
    }
    const char lower = static_cast<char>(text[i] | 0x20);
    const char next = At(text, i + 1);
    if (next == '\'' && (lower == 'e' || lower == 'n' || lower == 'b' || lower == 'x')) {
        mode_ = lower == 'e' ? Mode::EscapeQuote : Mode::Quote;
        return i + 1;
    }
    if (lower == 'u' && next == '&' && (At(text, i + 2) == '\'' || At(text, i + 2) == '"')) {
        mode_ = At(text, i + 2) == '\'' ? Mode::Quote : Mode::DoubleQuote;
        return i + 2;
    }
    return npos;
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
    const std::size_t past = PastQuoted(text, i, quote);
    if (past == npos) {
        return text.size();
    }
    mode_ = Mode::Code;
    return past;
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

// The first letter of CREATE, OR, REPLACE, FUNCTION or PROCEDURE, the words
// that can make a statement a function's definition; 0 for any other word.
static char LeadingLetter(std::string_view word) {
    switch (word.size()) {
    case 2:
        return Is(word, "or") ? 'o' : '\0';
    case 6:
        return Is(word, "create") ? 'c' : '\0';
    case 7:
        return Is(word, "replace") ? 'r' : '\0';
    case 8:
        return Is(word, "function") ? 'f' : '\0';
    case 9:
        return Is(word, "procedure") ? 'p' : '\0';
    default:
        return '\0';
    }
}

void PgLexer::EndWord(std::string_view word) {
    if (wordCount_ < 4) {
        leading_[wordCount_++] = LeadingLetter(word);
        // Past the words that could make it a function's definition, no word
        // matters any more.
        untracked_ =
            leading_[0] != 'c' ||
            (wordCount_ >= 2 && leading_[1] != 'f' && leading_[1] != 'p' && leading_[1] != 'o') ||
            (wordCount_ >= 3 && leading_[1] == 'o' && leading_[2] != 'r') ||
            (wordCount_ == 4 && !TracksBodies());
    }
    if (parenDepth_ != 0 || !TracksBodies() || word.size() < 3 || word.size() > 5) {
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
