#include "script/ScriptChecker.h"

#include "script/StatementLimit.h"
#include "script/StatementMask.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace script {
namespace {

using core::ScriptDialect;

bool IsWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

// The words the checks look for, by length and first letter, so that the
// names and other words of a statement are passed over at a glance.
constexpr const char* kKeywords[] = {
    "BEGIN",      "END",     "CASE", "RETURNING",   "SELECT", "VALUES",      "SHOW",      "WITH",
    "TABLE",      "EXPLAIN", "TRAN", "TRANSACTION", "WORK",   "DISTRIBUTED", "ISOLATION", "READ",
    "DEFERRABLE", "NOT",     "IF",   "LOOP",        "WHILE",  "REPEAT",      "FOR"};

struct KeywordShapes {
    bool shape[12][26] = {};
    KeywordShapes() {
        for (const char* k : kKeywords) {
            shape[std::strlen(k)][k[0] - 'A'] = true;
        }
    }
};

const KeywordShapes kShapes;

// A word in capitals when it may be one of the words the checks look for;
// "" for all others, so that a plain name costs no copy.
std::string KeywordOf(std::string_view word) {
    const int letter = (word.empty() ? 0 : word[0] | 0x20) - 'a';
    if (word.size() >= 12 || letter < 0 || letter >= 26 || !kShapes.shape[word.size()][letter]) {
        return {};
    }
    std::string out(word);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

std::string Trimmed(std::string_view line) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        return {};
    }
    const std::size_t e = line.find_last_not_of(" \t");
    return std::string(line.substr(b, e - b + 1));
}

// GO, then maybe blanks and a count: what T-SQL tools take as a batch line.
bool LooksLikeGo(std::string_view line) {
    const std::string t = Trimmed(line);
    if (t.size() < 2 || strncasecmp(t.data(), "GO", 2) != 0) {
        return false;
    }
    const std::string rest = Trimmed(std::string_view(t).substr(2));
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           (rest.empty() || t[2] == ' ' || t[2] == '\t');
}

// Follows BEGIN ... END bodies (and CASE ... END inside them) through a
// statement's words. A BEGIN that starts a transaction (BEGIN; BEGIN
// TRANSACTION, WORK, ISOLATION ...) opens none; END IF, END LOOP and the
// like close nothing that was counted.
struct BodyWalk {
    int depth = 0;
    std::size_t openedAt = std::string::npos; // where depth went from 0 to 1
    bool pendingBegin = false;
    std::size_t beginAt = 0;
    bool pendingEnd = false;

    void Word(const std::string& w, std::size_t pos) {
        if (pendingBegin) {
            pendingBegin = false;
            if (!OneOf(w, {"TRAN", "TRANSACTION", "WORK", "DISTRIBUTED", "ISOLATION", "READ",
                           "DEFERRABLE", "NOT"})) {
                Open(beginAt);
            }
        }
        if (pendingEnd) {
            pendingEnd = false;
            if (OneOf(w, {"IF", "LOOP", "WHILE", "REPEAT", "FOR"})) {
                return;
            }
            Close();
            if (w == "CASE") {
                return;
            }
        }
        if (w == "BEGIN") {
            pendingBegin = true;
            beginAt = pos;
        } else if (w == "CASE") {
            Open(pos);
        } else if (w == "END") {
            pendingEnd = true;
        }
    }
    // At a ";" or the end of the statement.
    void Stop() {
        pendingBegin = false;
        if (pendingEnd) {
            pendingEnd = false;
            Close();
        }
    }
    void Open(std::size_t pos) {
        if (depth++ == 0) {
            openedAt = pos;
        }
    }
    void Close() { depth -= depth > 0 ? 1 : 0; }
};

// What a byte may mean to the look that passes statements over: a quote
// (every ' flips in and out of one, as the program's reader has it; a doubled
// '' flips twice), a byte that may matter outside quotes, the first letter of
// BEGIN, CASE or RETURNING, or a line end (a GO line may follow).
enum : std::uint8_t { kBoring, kQuote, kTrigger, kKeyLetter, kLineEnd };

// For the program's own reader; psql's rules have a look of their own.
struct Triggers {
    std::uint8_t plain[256] = {};
    Triggers() {
        for (const char c : {'b', 'B', 'c', 'C', 'r', 'R'}) {
            plain[static_cast<unsigned char>(c)] = kKeyLetter;
        }
        plain[static_cast<unsigned char>('\n')] = kLineEnd;
        plain[static_cast<unsigned char>('\'')] = kQuote;
        // A ";", a dollar quote and comments matter to the program's reader.
        for (const char c : {';', '$', '-', '/'}) {
            plain[static_cast<unsigned char>(c)] = kTrigger;
        }
    }
};

const Triggers kTriggers;

bool StartsKeyword(std::string_view text, std::size_t i) {
    if (i > 0 && IsWordChar(static_cast<unsigned char>(text[i - 1]))) {
        return false;
    }
    for (const std::string_view k : {"BEGIN", "CASE", "RETURNING"}) {
        if (text.size() - i >= k.size() && strncasecmp(text.data() + i, k.data(), k.size()) == 0 &&
            (text.size() - i == k.size() ||
             !IsWordChar(static_cast<unsigned char>(text[i + k.size()])))) {
            return true;
        }
    }
    return false;
}

bool GoLineFollows(std::string_view text, std::size_t i) {
    std::size_t k = i + 1;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) {
        ++k;
    }
    return k < text.size() && (text[k] | 0x20) == 'g';
}

// Whether any of the 8 bytes at `p` may be a line end or the first letter of
// BEGIN, CASE or RETURNING: bytes folded to lower case are compared with
// 'b', 'c', 'r' and '\n' | 0x20 all at once (a byte of zero marks a match).
bool MayHoldKeyLetter(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    v |= 0x2020202020202020ULL;
    std::uint64_t hit = 0;
    for (const std::uint64_t c :
         {std::uint64_t{'b'}, std::uint64_t{'c'}, std::uint64_t{'r'}, std::uint64_t{'\n' | 0x20}}) {
        const std::uint64_t x = v ^ (kOnes * c);
        hit |= (x - kOnes) & ~x & kHighs;
    }
    return hit != 0;
}

// Under psql's rules only GO lines, BEGIN, CASE and RETURNING can give a
// warning in a statement that is not the last one: a look for their bytes,
// eight at a time, passes the others over.
bool PgMayNeedWarning(std::string_view text) {
    std::size_t i = 1;
    for (; i + 8 <= text.size(); i += 8) {
        if (MayHoldKeyLetter(text.data() + i)) {
            break;
        }
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '\n' && GoLineFollows(text, i)) ||
            (((c | 0x20) == 'b' || (c | 0x20) == 'c' || (c | 0x20) == 'r') &&
             StartsKeyword(text, i))) {
            return true;
        }
        if (c == '\n' || (c | 0x20) == 'b' || (c | 0x20) == 'c' || (c | 0x20) == 'r') {
            // Passed: go on eight at a time from the next byte.
            while (i + 9 <= text.size() && !MayHoldKeyLetter(text.data() + i + 1)) {
                i += 8;
            }
        }
    }
    return false;
}

// False when a look at the statement's bytes shows that no check can find
// anything in it (a statement that is not the last one, nor inside a body);
// most statements of a long script are passed over here.
bool MayNeedWarning(std::string_view text, core::ScriptDialect dialect) {
    // The first word decides whether rows are returned, and may be a GO.
    const char first = text.empty() ? '\0' : static_cast<char>(text[0] | 0x20);
    switch (first) {
    case 's': // SELECT, SHOW
    case 'v': // VALUES
    case 'w': // WITH
    case 't': // TABLE
    case 'e': // EXPLAIN
    case 'g': // GO
        return true;
    default:
        if (first < 'a' || first > 'z') {
            return true;
        }
    }
    if (dialect == ScriptDialect::PostgreSql) {
        return PgMayNeedWarning(text);
    }
    const std::uint8_t* kind = kTriggers.plain;
    for (std::size_t i = 1; i < text.size(); ++i) {
        switch (kind[static_cast<unsigned char>(text[i])]) {
        case kBoring:
            break;
        case kQuote: {
            const void* close = std::memchr(text.data() + i + 1, '\'', text.size() - i - 1);
            if (close == nullptr) {
                return true;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(close) - text.data());
            break;
        }
        case kTrigger:
            return true;
        case kKeyLetter:
            if (StartsKeyword(text, i)) {
                return true;
            }
            break;
        case kLineEnd:
            if (GoLineFollows(text, i)) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

// The statement's lines with their script line numbers, and its mask.
struct ScriptChecker::Lines {
    std::string_view text;
    const StatementMask& mask;
    int firstLine = 0;
    int lastLine = 0;
    std::vector<std::size_t>& starts; // index where each line begins
    std::size_t lastContent = 0;      // index of the last character that is no blank

    Lines(std::string_view t, const StatementMask& m, std::vector<std::size_t>& s, int first,
          int last)
        : text(t), mask(m), firstLine(first), lastLine(last), starts(s) {
        starts.clear();
        starts.push_back(0);
        for (std::size_t i = text.find('\n'); i != std::string_view::npos;
             i = text.find('\n', i + 1)) {
            starts.push_back(i + 1);
        }
        // Blank lines at the end (the empty line read at the end of the
        // data) are joined to nothing that matters.
        const std::size_t content = text.find_last_not_of(" \t\r\n");
        lastContent = content == std::string_view::npos ? 0 : content;
    }
    int LineOf(std::size_t pos) const {
        const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        return firstLine + static_cast<int>(it - starts.begin()) - 1;
    }
    // Line k (from 0) without its line end.
    std::string_view Line(std::size_t k, std::string_view of) const {
        const std::size_t b = starts[k];
        std::size_t e = k + 1 < starts.size() ? starts[k + 1] - 1 : of.size();
        if (e > b && of[e - 1] == '\r' && k + 1 < starts.size()) {
            --e;
        }
        return of.substr(b, e - b);
    }
    // Whether nothing but blanks follows the line that holds `pos`.
    bool IsLastLine(std::size_t pos) const {
        const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        return it == starts.end() || *it > lastContent;
    }
};

ScriptChecker::ScriptChecker(ScriptDialect dialect, std::size_t maxStatementBytes)
    : dialect_(dialect), plain_(maxStatementBytes), pg_(maxStatementBytes) {}

int ScriptChecker::FirstLine() const {
    return dialect_ == ScriptDialect::PostgreSql ? pg_.FirstLine() : plain_.FirstLine();
}

int ScriptChecker::LastLine() const {
    return dialect_ == ScriptDialect::PostgreSql ? pg_.LastLine() : plain_.LastLine();
}

bool ScriptChecker::Terminated() const {
    return dialect_ == ScriptDialect::PostgreSql ? pg_.Terminated() : plain_.Terminated();
}

bool ScriptChecker::AtEnd(const ScriptStream& input) const {
    return dialect_ == ScriptDialect::PostgreSql ? pg_.AtEnd(input) : input.Eof();
}

bool ScriptChecker::ReadNextStatement(ScriptStream& input, std::string& statement,
                                      std::vector<ScriptWarning>& warnings) {
    warnings.clear();
    const bool read = dialect_ == ScriptDialect::PostgreSql
                          ? pg_.ReadNextStatement(input, statement)
                          : plain_.ReadNextStatement(input, statement);
    if (!read || input.Failed()) {
        return read;
    }
    if (statement.empty()) {
        CheckFence(input, warnings);
    } else {
        Check(statement, AtEnd(input), warnings);
    }
    std::stable_sort(
        warnings.begin(), warnings.end(),
        [](const ScriptWarning& a, const ScriptWarning& b) { return a.line < b.line; });
    return true;
}

void ScriptChecker::CheckFence(ScriptStream& input, std::vector<ScriptWarning>& warnings) const {
    const int fence = plain_.FirstLine();
    int first = 0;
    int last = 0;
    std::string line;
    while (!input.AtEnd()) {
        // Held to what a run would hold of a line.
        input.ReadLine(line, kMaxStatementBytes + 1);
        if (!Trimmed(line).empty()) {
            first = first == 0 ? input.LineNumber() : first;
            last = input.LineNumber();
        }
    }
    if (first == 0) {
        return;
    }
    const std::string lines =
        first == last ? "line " + std::to_string(first)
                      : "lines " + std::to_string(first) + " to " + std::to_string(last);
    warnings.push_back({fence, "this line holds only \";\", which ends the script: a run reads "
                               "nothing after it, so " +
                                   lines +
                                   " never run; remove the line (to end the statement before "
                                   "it, put the \";\" at the end of that statement's last "
                                   "line)"});
}

void ScriptChecker::Check(const std::string& statement, bool atEnd,
                          std::vector<ScriptWarning>& warnings) {
    const bool carried = !carried_.tag.empty() || carried_.beginDepth > 0;
    if (!carried && !atEnd && !MayNeedWarning(statement, dialect_)) {
        return;
    }
    MaskStatement(statement, dialect_, carried_.tag, mask_);
    Lines lines(statement, mask_, starts_, FirstLine(), LastLine());
    std::vector<ScriptWarning> found;
    const int depth = CheckWords(lines, statement, found);
    CheckCommentQuotes(lines, statement, atEnd, found);
    CheckGoLines(lines, warnings);
    if (atEnd) {
        CheckOpenEnd(lines, statement, warnings);
    }
    const bool plain = dialect_ == ScriptDialect::Default;
    if (!carried && plain && !lines.mask.openTag.empty()) {
        found.push_back({lines.lastLine,
                         "this line ends the statement inside the " + lines.mask.openTag +
                             " body begun at line " +
                             std::to_string(lines.LineOf(lines.mask.openedAt)) +
                             ": the reader cuts the body apart at every line that ends in \";\" "
                             "and runs the pieces as statements of their own; run the script "
                             "with --dialect postgresql, or end no line inside the body with "
                             "\";\""});
    }
    carried_.tag = plain ? lines.mask.openTag : std::string();
    carried_.beginDepth = atEnd ? 0 : depth;
    if (atEnd) {
        carried_.tag.clear();
    }
    if (!carried) {
        warnings.insert(warnings.end(), found.begin(), found.end());
    }
}

// What a ";" in code is followed by on its line, for the program's reader,
// which ends a statement only at a ";" that is the line's last character.
void CheckSemicolon(const std::string& code, std::size_t at, bool lastLine, int line,
                    std::vector<ScriptWarning>& found) {
    std::size_t k = at + 1;
    while (k < code.size() && (code[k] == ' ' || code[k] == '\t')) {
        ++k;
    }
    const bool lineEnd = k >= code.size() || code[k] == '\r' || code[k] == '\n';
    if (lineEnd && k == at + 1) {
        return;
    }
    if (lineEnd || code[k] == kMaskComment) {
        if (!lastLine) {
            found.push_back({line, std::string("the \";\" is followed by ") +
                                       (lineEnd ? "blanks" : "a comment") +
                                       ", so it does not end the statement: the next lines are "
                                       "joined to it until a line ends in \";\", and all run as "
                                       "one; " +
                                       (lineEnd ? "remove the blanks after the \";\""
                                                : "put the comment on a line of its own, or "
                                                  "before the \";\"")});
        }
        return;
    }
    found.push_back({line, "this line holds more SQL after a \";\": the statements are sent to "
                           "the driver as one, and a driver may run only the first (SQLite's "
                           "does); put each statement on a line of its own"});
}

// Row-returning statements that the run does not list: only a statement
// holding "SELECT " (capitals and a blank) is run as a query.
void CheckListing(const std::string& statement, const std::string& first, int firstLine,
                  int returningLine, std::vector<ScriptWarning>& found) {
    const bool rowWord = OneOf(first, {"SELECT", "VALUES", "SHOW", "WITH", "TABLE", "EXPLAIN"});
    if ((!rowWord && returningLine == 0) || RunsAsQuery(statement)) {
        return;
    }
    const std::string tail = " holds no \"SELECT \" (in capitals, followed by a blank), so it "
                             "runs as a non-query and the rows it returns are not listed; ";
    if (first == "SELECT") {
        found.push_back({firstLine, "this statement begins with a SELECT that" + tail +
                                        "write SELECT in capitals followed by a blank"});
    } else if (OneOf(first, {"VALUES", "SHOW", "WITH", "TABLE", "EXPLAIN"}) || returningLine > 0) {
        const bool returning = !OneOf(first, {"VALUES", "SHOW", "WITH", "TABLE", "EXPLAIN"});
        found.push_back({returning ? returningLine : firstLine,
                         "this statement " +
                             (returning ? std::string("returns rows (RETURNING) but")
                                        : "begins with " + first + " and") +
                             tail +
                             "to have them listed, put \"SELECT \" in it, for example in a "
                             "comment at its end: /* SELECT */"});
    }
}

int ScriptChecker::CheckWords(const Lines& lines, const std::string& statement,
                              std::vector<ScriptWarning>& found) {
    const std::string& code = lines.mask.code;
    const bool plain = dialect_ == ScriptDialect::Default;
    BodyWalk walk;
    walk.depth = carried_.beginDepth;
    std::string first;
    int firstLine = 0;
    int returningLine = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < code.size() && IsWordChar(static_cast<unsigned char>(code[j]))) {
                ++j;
            }
            const std::string w = KeywordOf(std::string_view(code).substr(i, j - i));
            if (firstLine == 0) {
                first = w;
                firstLine = lines.LineOf(i);
            }
            returningLine =
                returningLine == 0 && w == "RETURNING" ? lines.LineOf(i) : returningLine;
            if (!w.empty() || walk.pendingBegin || walk.pendingEnd) {
                walk.Word(w, i);
            }
            i = j - 1;
        } else if (c == ';') {
            walk.Stop();
            if (plain && walk.depth == 0) {
                CheckSemicolon(code, i, lines.IsLastLine(i), lines.LineOf(i), found);
            }
        }
    }
    walk.Stop();
    CheckListing(statement, first, firstLine, returningLine, found);
    if (walk.depth > 0 && walk.openedAt != std::string::npos) {
        found.push_back(
            {lines.lastLine,
             "this line ends the statement inside the BEGIN ... END body begun at line " +
                 std::to_string(lines.LineOf(walk.openedAt)) +
                 ": the pieces of the body run as statements of their own (an END alone is a "
                 "COMMIT to PostgreSQL); " +
                 (plain ? "end no line inside the body with \";\" (a blank after it will do) "
                          "and end the whole with a line GO"
                        : "these rules keep such a body whole only in CREATE FUNCTION and "
                          "CREATE PROCEDURE: run the script without --dialect, ending no line "
                          "inside the body with \";\"")});
    }
    return walk.depth;
}

void ScriptChecker::CheckGoLines(const Lines& lines, std::vector<ScriptWarning>& found) const {
    for (std::size_t k = 0; k < lines.starts.size(); ++k) {
        const std::string_view code = lines.Line(k, lines.mask.code);
        const std::size_t b = code.find_first_not_of(" \t");
        if (b == std::string_view::npos || (code[b] | 0x20) != 'g') {
            continue;
        }
        const std::string_view line = lines.Line(k, lines.text);
        if (!LooksLikeGo(line) || b == std::string_view::npos ||
            !std::isalpha(static_cast<unsigned char>(code[b]))) {
            continue;
        }
        const int at = lines.firstLine + static_cast<int>(k);
        if (dialect_ == ScriptDialect::PostgreSql) {
            found.push_back({at, "these rules know no GO: this line is sent to the server as "
                                 "part of a statement; remove it (a \";\" ends each statement)"});
        } else if (k == 0 && line == "GO") {
            found.push_back({at, "this GO line stands where a statement begins (the one before "
                                 "it ended with its \";\"), so it runs as a statement of its "
                                 "own, \"GO\", which the database refuses; remove the GO line "
                                 "or the \";\" before it"});
        } else if (k == 0 && line.size() == 2) {
            found.push_back({at, "a GO line in lower case ends a statement, but does not begin "
                                 "one: here it begins one, and the lines after it are joined "
                                 "to it; write GO in capitals, or remove the line"});
        } else if (!(k > 0 && line.size() == 2)) {
            found.push_back({at, "this is no GO line, which holds GO and nothing else (no "
                                 "blanks, no count): it is sent as part of the statement; "
                                 "write GO alone, and repeat the batch itself for a count"});
        }
    }
}

// An apostrophe in a comment that opens a quote for the program's reader,
// which then takes every ";" and GO line up to the next ' as text. The one
// that leaves the last statement open is told of with the open quote.
void ScriptChecker::CheckCommentQuotes(const Lines& lines, const std::string& statement, bool atEnd,
                                       std::vector<ScriptWarning>& found) const {
    const bool openAtEnd = atEnd && (std::count(statement.begin(), statement.end(), '\'') & 1) != 0;
    for (const std::size_t at : lines.mask.commentQuotes) {
        if (openAtEnd && at == statement.rfind('\'')) {
            continue;
        }
        found.push_back({lines.LineOf(at),
                         "the apostrophe in this comment opens a quote (the reader knows no "
                         "comments): every \";\" and GO line up to the next ' is part of the "
                         "statement, so statements run together; remove the apostrophe or write "
                         "it twice ('')"});
    }
}

void ScriptChecker::CheckOpenEnd(const Lines& lines, const std::string& statement,
                                 std::vector<ScriptWarning>& found) const {
    const std::string runs =
        "the statement runs to the end of the script (line " + std::to_string(lines.lastLine) + ")";
    if (dialect_ == ScriptDialect::PostgreSql) {
        const PgLexer::Mode mode = pg_.OpenAtEnd();
        if (mode == PgLexer::Mode::Code) {
            return;
        }
        const char* what = mode == PgLexer::Mode::Dollar         ? "dollar quote"
                           : mode == PgLexer::Mode::DoubleQuote  ? "double quote"
                           : mode == PgLexer::Mode::BlockComment ? "/* comment"
                           : mode == PgLexer::Mode::LineComment  ? "comment"
                                                                 : "quote";
        found.push_back({pg_.OpenedAtLine(), std::string("the ") + what +
                                                 " opened in this line is never closed: " + runs +
                                                 "; close it"});
        return;
    }
    if ((std::count(statement.begin(), statement.end(), '\'') & 1) == 0) {
        return;
    }
    const std::size_t at = statement.rfind('\'');
    const bool inComment =
        std::find(lines.mask.commentQuotes.begin(), lines.mask.commentQuotes.end(), at) !=
        lines.mask.commentQuotes.end();
    found.push_back({lines.LineOf(at),
                     std::string(inComment ? "the apostrophe in this comment opens a quote (the "
                                             "reader knows no comments) that"
                                           : "the quote opened in this line") +
                         " is never closed: " + runs +
                         ", and every \";\" and GO line on the way is part of it; close it "
                         "(a quote inside a string is written '')"});
}

} // namespace script
