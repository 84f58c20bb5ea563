#include "cli/ReportText.h"

#include <cstdint>

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::size_t kTitleTextLimit = 60;

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte
// there starts none (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = byte(i);
    if (b < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const std::uint8_t c = byte(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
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
    for (const char c : valid) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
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
            if (static_cast<unsigned char>(c) < 0x20) {
                out += kReplacement;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string StatementTitle(int number, int firstLine, int lastLine, std::string_view text) {
    std::string title = "statement " + std::to_string(number) + " (";
    if (firstLine == lastLine) {
        title += "line " + std::to_string(firstLine);
    } else {
        title += "lines " + std::to_string(firstLine) + "\xE2\x80\x93" + std::to_string(lastLine);
    }
    title += "): ";
    const std::string valid = ValidUtf8(text.substr(0, text.find_first_of("\r\n")));
    bool cut = valid.size() < ValidUtf8(text).size();
    // Counted in characters, so a cut never splits one.
    std::size_t end = 0;
    for (std::size_t chars = 0; end < valid.size() && chars < kTitleTextLimit; ++chars) {
        end += SequenceLength(valid, end);
    }
    cut = cut || end < valid.size();
    std::string start = valid.substr(0, end);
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
