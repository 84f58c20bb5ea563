#include "datasource/OdbcFileText.h"

#include <strings.h>

namespace datasource {
namespace {

using Lines = std::vector<std::string>;

// Each line with its line end, the last one also without.
Lines SplitLines(const std::string& text) {
    Lines lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool IsHeader(const std::string& line) {
    return !line.empty() && line[0] == '[';
}

bool IsSection(const std::string& line, const std::string& name) {
    if (!IsHeader(line)) {
        return false;
    }
    const std::string inside = Trimmed(line.substr(1, line.find(']') - 1));
    return inside.size() == name.size() && strcasecmp(inside.c_str(), name.c_str()) == 0;
}

// A line that holds no key: blank, or a comment.
bool HoldsNoKey(const std::string& line) {
    const std::string text = Trimmed(line);
    return text.empty() || text[0] == '#' || text[0] == ';';
}

// One past the last line of the section whose header is line `i`.
std::size_t SectionEnd(const Lines& lines, std::size_t i) {
    std::size_t end = i + 1;
    while (end < lines.size() && !IsHeader(lines[end])) {
        ++end;
    }
    return end;
}

// Where the comment and blank lines that end the section from `i` to `end`
// begin.
std::size_t TrailStart(const Lines& lines, std::size_t i, std::size_t end) {
    std::size_t last = end;
    while (last > i + 1 && HoldsNoKey(lines[last - 1])) {
        --last;
    }
    return last;
}

std::string Ended(const std::string& line) {
    return line.ends_with('\n') ? line : line + "\n";
}

// The lines of every section named `name` in `text`, the comment and blank
// lines that end each left out.
std::string SectionsNamed(const Lines& lines, const std::string& name) {
    std::string found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsSection(lines[i], name)) {
            continue;
        }
        const std::size_t end = SectionEnd(lines, i);
        const std::size_t last = TrailStart(lines, i, end);
        for (std::size_t k = i; k < last; ++k) {
            found += Ended(lines[k]);
        }
        i = end - 1;
    }
    return found;
}

} // namespace

std::string WithSectionsOf(const std::string& before, const std::string& after,
                           const std::string& name) {
    const Lines lines = SplitLines(before);
    const std::string sections = SectionsNamed(SplitLines(after), name);
    std::string text;
    bool placed = sections.empty();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!IsSection(lines[i], name)) {
            text += lines[i];
            continue;
        }
        const std::size_t end = SectionEnd(lines, i);
        const std::size_t kept = TrailStart(lines, i, end);
        if (!placed) {
            text += sections;
            placed = true;
            // Keeps the new section apart from a header that follows at once.
            if (kept == end && end < lines.size()) {
                text += "\n";
            }
        }
        for (std::size_t k = kept; k < end; ++k) {
            text += lines[k];
        }
        i = end - 1;
    }
    if (!placed) {
        if (!text.empty() && !text.ends_with('\n')) {
            text += "\n";
        }
        if (!text.empty() && !HoldsNoKey(SplitLines(text).back())) {
            text += "\n";
        }
        text += sections;
    }
    return text;
}

} // namespace datasource
