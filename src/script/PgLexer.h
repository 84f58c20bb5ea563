// The lexical rules by which PostgreSQL's psql tells where a statement ends.
// A ";" ends a statement unless it stands in a quote, a comment or a dollar
// quote, or inside parentheses, or inside the BEGIN ... END body of a
// CREATE [OR REPLACE] FUNCTION or PROCEDURE. Quotes: '...' (a doubled ''
// stays inside), E'...' (a backslash escapes the next character), "...",
// $$...$$ and $tag$...$tag$; "--" comments run to the end of the line and
// /* */ comments nest. (The server continues an E'...' string in a '...'
// on a later line with its escapes; psql reads that second part as a
// '...' of its own, and so does this lexer, since the cut is psql's.)
//
// The lexer is fed the script in pieces, each ending at a line end (the last
// one may end at the end of the data), and keeps its state between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace script {

class PgLexer {
public:
    // Where the lexer stands between two characters.
    enum class Mode : std::uint8_t {
        Code,
        Quote,        // '...', also N'', B'', X'', U&''
        EscapeQuote,  // E'...'
        DoubleQuote,  // "..." and U&"..."
        Dollar,       // $tag$...$tag$
        LineComment,  // -- to the end of the line
        BlockComment, // /* */, nested
    };

    // Back to the state at the start of a statement.
    void Reset();

    // Scans `text` from `from` on. Gives the index of the ";" that ends the
    // statement, or npos when the statement goes on past the end of `text`.
    std::size_t Scan(std::string_view text, std::size_t from);

    Mode CurrentMode() const { return mode_; }
    // True once the statement holds something besides blanks and comments.
    bool SawToken() const { return sawToken_; }

private:
    std::size_t ScanCode(std::string_view text, std::size_t i);
    std::size_t Special(std::string_view text, std::size_t i);
    std::size_t ScanPlainCode(std::string_view text, std::size_t i);
    static bool InIdentifier(std::string_view text, std::size_t begin, std::size_t i);
    std::size_t StringPrefix(std::string_view text, std::size_t i);
    std::size_t ScanDollar(std::string_view text, std::size_t i);
    std::size_t OpenDollar(std::string_view text, std::size_t i);
    std::size_t ScanQuoted(std::string_view text, std::size_t i, char quote);
    std::size_t ScanEscapeQuote(std::string_view text, std::size_t i);
    std::size_t ScanBlockComment(std::string_view text, std::size_t i);
    void EndWord(std::string_view word);
    bool TracksBodies() const;

    Mode mode_ = Mode::Code;
    bool sawToken_ = false;
    int commentDepth_ = 0;
    int parenDepth_ = 0;
    int beginDepth_ = 0;
    std::string tag_;
    // The statement's words so far, and the first letters of the first four
    // when they are CREATE, OR, REPLACE, FUNCTION or PROCEDURE.
    int wordCount_ = 0;
    char leading_[4] = {};
    // Set once those words show that it is no function's definition.
    bool untracked_ = false;
};

} // namespace script
