#include "script/StatementMask.h"

#include <algorithm>

namespace script {
namespace {

bool IsIdentChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

bool IsTagStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

char At(std::string_view text, std::size_t i) {
    return i < text.size() ? text[i] : '\0';
}

// The dollar quote's delimiter that begins at `i`, or "" when none does.
std::string DollarTagAt(std::string_view text, std::size_t i) {
    if (text[i] != '$' || (i > 0 && IsIdentChar(static_cast<unsigned char>(text[i - 1])))) {
        return {};
    }
    std::size_t j = i + 1;
    if (IsTagStart(static_cast<unsigned char>(At(text, j)))) {
        while (j < text.size() && IsIdentChar(static_cast<unsigned char>(text[j])) &&
               text[j] != '$') {
            ++j;
        }
    }
    return At(text, j) == '$' ? std::string(text.substr(i, j - i + 1)) : std::string();
}

// The bytes that may begin a quote, a comment or a dollar quote.
struct Starters {
    bool plain[256] = {};
    bool pg[256] = {};
    Starters() {
        for (const char c : {'\'', '-', '/', '$'}) {
            plain[static_cast<unsigned char>(c)] = pg[static_cast<unsigned char>(c)] = true;
        }
        for (const char c : {'"', 'e', 'E'}) {
            pg[static_cast<unsigned char>(c)] = true;
        }
    }
};

const Starters kStarters;

class Masker {
public:
    Masker(std::string_view text, core::ScriptDialect dialect, StatementMask& out)
        : text_(text), mask_(out) {
        pg_ = dialect == core::ScriptDialect::PostgreSql;
        mask_.code.assign(text);
        mask_.openTag.clear();
        mask_.openQuote = false;
        mask_.openedAt = 0;
        mask_.commentQuotes.clear();
    }

    void Run(const std::string& carriedTag) {
        const bool* starts = pg_ ? kStarters.pg : kStarters.plain;
        std::size_t i = 0;
        if (!carriedTag.empty()) {
            i = Body(0, carriedTag);
        }
        while (i < text_.size()) {
            if (!starts[static_cast<unsigned char>(text_[i])]) {
                ++i;
                continue;
            }
            i = Code(i);
        }
    }

private:
    // Marks text_[from, to) with `marker`, keeping line ends.
    void Mark(std::size_t from, std::size_t to, char marker) {
        for (std::size_t k = from; k < to && k < text_.size(); ++k) {
            if (text_[k] != '\n' && text_[k] != '\r') {
                mask_.code[k] = marker;
            }
        }
    }

    void Open(std::size_t at) {
        mask_.openQuote = true;
        mask_.openedAt = at;
    }

    std::size_t Code(std::size_t i) {
        const char c = text_[i];
        const char next = At(text_, i + 1);
        const bool wordStart = i == 0 || !IsIdentChar(static_cast<unsigned char>(text_[i - 1]));
        if (c == '\'') {
            return Quoted(i, i + 1, '\'', false);
        }
        if (pg_ && c == '"') {
            return Quoted(i, i + 1, '"', false);
        }
        if (pg_ && (c == 'e' || c == 'E') && next == '\'' && wordStart) {
            return Quoted(i, i + 2, '\'', true);
        }
        if (c == '-' && next == '-') {
            return LineComment(i);
        }
        if (c == '/' && next == '*') {
            return BlockComment(i);
        }
        if (c == '$') {
            const std::string tag = DollarTagAt(text_, i);
            if (!tag.empty()) {
                return Body(i + tag.size(), tag);
            }
        }
        return i + 1;
    }

    // From `start` (the opening, marked too) to past the closing quote.
    std::size_t Quoted(std::size_t start, std::size_t i, char quote, bool escapes) {
        while (i < text_.size()) {
            if (escapes && text_[i] == '\\') {
                i += 2;
            } else if (text_[i] == quote) {
                // The program's reader flips at each quote: '' closes and
                // reopens, which comes to the same.
                if (At(text_, i + 1) != quote) {
                    Mark(start, i + 1, kMaskQuoted);
                    return i + 1;
                }
                i += 2;
            } else {
                ++i;
            }
        }
        Mark(start, text_.size(), kMaskQuoted);
        Open(start);
        return text_.size();
    }

    // The program's reader knows no comments: each apostrophe in one flips
    // it in or out of a quote. Pairs cancel out; an odd one opens a quote at
    // the last apostrophe of the comment `[i, end)`, and what follows is
    // read as quoted. Gives where to go on, or npos when the count is even.
    std::size_t OddApostrophes(std::size_t i, std::size_t end) {
        if (pg_ || (std::count(text_.begin() + static_cast<long>(i),
                               text_.begin() + static_cast<long>(end), '\'') &
                    1) == 0) {
            return std::string_view::npos;
        }
        const std::size_t last = text_.rfind('\'', end - 1);
        mask_.commentQuotes.push_back(last);
        Mark(i, last, kMaskComment);
        return Quoted(last, last + 1, '\'', false);
    }

    std::size_t LineComment(std::size_t i) {
        std::size_t end = i;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') {
            ++end;
        }
        const std::size_t quoted = OddApostrophes(i, end);
        if (quoted != std::string_view::npos) {
            return quoted;
        }
        Mark(i, end, kMaskComment);
        return end;
    }

    // Where the comment that begins at `i` ends (past its "*/"), nested for
    // psql's rules; npos when it runs to the end.
    std::size_t BlockCommentEnd(std::size_t i) const {
        int depth = 0;
        std::size_t k = i;
        while (k < text_.size()) {
            const char c = text_[k];
            const char next = At(text_, k + 1);
            if (c == '/' && next == '*' && (pg_ || depth == 0)) {
                ++depth;
                k += 2;
            } else if (c == '*' && next == '/') {
                k += 2;
                if (--depth == 0) {
                    return k;
                }
            } else {
                ++k;
            }
        }
        return std::string_view::npos;
    }

    std::size_t BlockComment(std::size_t i) {
        const std::size_t end = BlockCommentEnd(i);
        const std::size_t quoted =
            OddApostrophes(i, end == std::string_view::npos ? text_.size() : end);
        if (quoted != std::string_view::npos) {
            return quoted;
        }
        if (end != std::string_view::npos) {
            Mark(i, end, kMaskComment);
            return end;
        }
        Mark(i, text_.size(), kMaskComment);
        if (pg_) {
            Open(i);
        }
        return text_.size();
    }

    std::size_t Body(std::size_t i, const std::string& tag) {
        const std::size_t close = text_.find(tag, i);
        if (close == std::string_view::npos) {
            Mark(i, text_.size(), kMaskBody);
            mask_.openTag = tag;
            mask_.openedAt = i;
            if (pg_) {
                Open(i);
            }
            return text_.size();
        }
        Mark(i, close, kMaskBody);
        return close + tag.size();
    }

    std::string_view text_;
    StatementMask& mask_;
    bool pg_ = false;
};

} // namespace

void MaskStatement(std::string_view text, core::ScriptDialect dialect,
                   const std::string& carriedTag, StatementMask& out) {
    Masker(text, dialect, out).Run(carriedTag);
}

} // namespace script
