// A statement's text with everything that is no code marked, so that checks
// can look at its code alone: what stands in quotes, in comments and in
// dollar-quoted bodies is replaced by a marker byte, line ends are kept.
//
// Two ways of telling quotes, by the reader that cut the statement: the
// program's own reader flips in and out of a quote at every ' (it knows no
// comments, so an apostrophe in a comment counts as well) and knows no
// dollar quotes, which the mask marks as bodies all the same; PostgreSQL's
// rules know '...', E'...', "...", $tag$...$tag$, "--" and nested /* */.
#pragma once

#include "core/RunRequest.h"

#include <string>
#include <string_view>
#include <vector>

namespace script {

inline constexpr char kMaskQuoted = '\x01';
inline constexpr char kMaskComment = '\x02';
inline constexpr char kMaskBody = '\x03';

struct StatementMask {
    std::string code;
    // The dollar quote still open at the end ("$tag$"), empty when none.
    std::string openTag;
    // Whether the statement ends inside a quote or a comment (PostgreSQL's
    // rules), or inside a quote (the program's own reader).
    bool openQuote = false;
    // Index of the character that opened what is still open at the end.
    std::size_t openedAt = 0;
    // Indexes of apostrophes in comments that the program's reader takes as
    // opening a quote.
    std::vector<std::size_t> commentQuotes;
};

// Masks `text`, which begins inside the dollar quote `carriedTag` unless that
// is empty, into `out` (whose buffers are reused).
void MaskStatement(std::string_view text, core::ScriptDialect dialect,
                   const std::string& carriedTag, StatementMask& out);

} // namespace script
