/*
 * Turns text of unknown encoding into something a UTF-8, XML or JSON report can hold, and builds
 * the short titles that name statements. SequenceLength is the one judge of what is well-formed:
 * ValidUtf8, AppendJsonEscaped and StatementTitle advance by its answer, and a 0 costs one byte
 * and one U+FFFD. XmlEscaped and StatementTitle run their text through ValidUtf8 first, while the
 * JSON side repairs and escapes in a single pass. JsonEscape only cuts a large text into pieces
 * for AppendJsonEscaped.
 */
#include "cli/ReportText.h"

#include "core/Utf8.h"

#include <algorithm>

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kTitleTextLimit = 60;

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte
// there starts none (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = core::Utf8LeadLength(lead);
    // A sequence cut off by the end of the text counts as malformed, and this test also keeps the
    // loop below from reading past the end: E2 80 as the last two bytes gives n = 3 and so 0.
    if (n == 0 || i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        // The lead byte and the position go along because the range allowed for a byte depends on
        // both; that is how ED A0 80, a surrogate, is refused although each byte looks plausible
        // alone.
        if (!core::Utf8Continues(lead, k, static_cast<unsigned char>(s[i + k]))) {
            return 0;
        }
    }
    return n;
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceLength(text, i);
        if (n == 0) {
            out += kReplacement;
            // Only one byte is skipped, so the next one is judged afresh. E2 80 41 becomes U+FFFD,
            // U+FFFD, "A": three bytes in, seven out, which is why the reserve above is only a
            // first guess.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string XmlEscaped(std::string_view text, bool attribute) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size() + valid.size() / 8);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        // U+FFFE and U+FFFF: well-formed UTF-8, but no XML character.
        if (c == '\xEF' && valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
            (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
            out += kReplacement;
            // Two here and one from the loop step over the three bytes. This must come before the
            // switch, which looks at single bytes and would copy them through.
            i += 2;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            // Escaping this one too keeps "]]>" out of character data, where XML does not allow
            // it.
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // each would be replaced. TAB, LF and CR have been dealt with above.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += kReplacement;
            } else {
                out += c;
            }
        }
    }
    return out;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size();) {
        // A run of bytes that stand as they are, taken at once.
        std::size_t plain = i;
        while (plain < text.size()) {
            const auto b = static_cast<unsigned char>(text[plain]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') {
                break;
            }
            ++plain;
        }
        out.append(text, i, plain - i);
        i = plain;
        // The run reached the end of the text, so there is no byte left to read at i.
        if (i == text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = SequenceLength(text, i);
            if (n == 0) {
                out += kReplacement;
                ++i;
            } else {
                out.append(text, i, n);
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

void JsonEscape(std::string_view text, const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A piece never ends inside a well-formed sequence: it ends before a
        // byte that is no continuation byte.
        std::size_t end = std::min(text.size(), i + kPiece);
        // If C3 A9 lies at offsets 65535 and 65536, the end moves back from 65536 to 65535 and the
        // pair opens the next piece. The test against i + 1 leaves at least one byte in a piece,
        // so that a long run of continuation bytes cannot stall the outer loop.
        while (end < text.size() && end > i + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        out.clear();
        AppendJsonEscaped(out, text.substr(i, end - i));
        // The buffer is reused for the next piece, so the sink must use or copy the bytes before
        // it returns. An empty text never reaches the sink.
        sink(out);
        i = end;
    }
}

std::string StatementTitle(int number, int firstLine, int lastLine, std::string_view text) {
    std::string title = "statement " + std::to_string(number) + " (";
    if (firstLine == lastLine) {
        title += "line " + std::to_string(firstLine);
    } else {
        title += "lines " + std::to_string(firstLine) + "\xE2\x80\x93" + std::to_string(lastLine);
    }
    title += "): ";
    // A line end is one byte of its own in UTF-8, so the title is cut
    // exactly when the text goes on past its first line.
    const std::size_t lineEnd = text.find_first_of("\r\n");
    const std::string valid = ValidUtf8(text.substr(0, lineEnd));
    bool cut = lineEnd != std::string_view::npos;
    // Counted in characters, so a cut never splits one.
    std::size_t end = 0;
    for (std::size_t chars = 0; end < valid.size() && chars < kTitleTextLimit; ++chars) {
        // Never 0 here, since valid has already been repaired; each step moves on by one whole
        // character.
        end += SequenceLength(valid, end);
    }
    cut = cut || end < valid.size();
    std::string start = valid.substr(0, end);
    // Blanks before the cut would double the space put before the ellipsis: "SELECT 1 " followed
    // by a line feed ends as "SELECT 1 …".
    while (!start.empty() && (start.back() == ' ' || start.back() == '\t')) {
        start.pop_back();
    }
    title += start;
    if (cut) {
        title += " \xE2\x80\xA6";
    }
    return title;
}

} // namespace cli
