// Parsing is strict on purpose: a file that is not exactly what a writer
// produces (or a careful person edits) is taken as damaged, so the store can
// keep it aside rather than build on half of it.
#include "machinestore/linux/StoreDocument.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace machinestore {

namespace {

// Parse compares this with the whole first line, so changing a single character here makes it
// refuse every file already written.
constexpr std::string_view kMagicLine = "nrvsqldivevi-store 1";
constexpr std::string_view kEndLine = "end";

// Bytes from 0x80 up do not count as control characters, so UTF-8 text passes through quoting and
// path checks unchanged.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Folds A to Z only and ignores the locale, so names match the same way for every user; letters
// outside ASCII must match byte for byte.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

// Must fold exactly as Lowered does: keys and duplicates are found by lowered text, values by this
// comparison. If the two differed, Parse could accept two names that a lookup takes for one.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void AppendHexByte(std::string& out, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
}

// The inverse of TakeQuoted. Escaping control bytes keeps a line feed inside a name or text from
// ending the line: the bytes a, line feed, quote come out as "a\x0a\"".
void AppendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (IsControl(c)) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Reads a quoted text at the front of `in` and removes it from `in`.
std::optional<std::string> TakeQuoted(std::string_view& in) {
    // On failure `in` is left as it was; it is shortened only once the closing quote is found.
    if (in.empty() || in.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    std::size_t i = 1;
    while (i < in.size()) {
        char ch = in[i];
        if (ch == '"') {
            // What follows the closing quote stays for the caller: from "Size"=dword:00000010 the
            // rest is =dword:00000010.
            in.remove_prefix(i + 1);
            return out;
        }
        // The writer escapes control bytes, so a raw one, even a tab, makes the text invalid.
        if (IsControl(static_cast<unsigned char>(ch))) {
            return std::nullopt;
        }
        if (ch != '\\') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 >= in.size()) {
            return std::nullopt;
        }
        char esc = in[i + 1];
        if (esc == '\\' || esc == '"') {
            out += esc;
            // Both digits must lie inside the input before they are read. \x41 gives 4 * 16 + 1 =
            // 65, the letter A; \x4 followed directly by the closing quote is refused.
            i += 2;
        } else if (esc == 'x' && i + 3 < in.size() && HexDigit(in[i + 2]) >= 0 &&
                   HexDigit(in[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(in[i + 2]) * 16 + HexDigit(in[i + 3]));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Takes one "name"=kind:data line and accepts it only when all of it is used up: a space around
// the equals sign or text after the data gives none. The kind words are matched in lower case
// only, while hex digits may be in either case.
std::optional<StoreDocument::Value> ParseValueLine(std::string_view line) {
    StoreDocument::Value value;
    auto name = TakeQuoted(line);
    if (!name || line.empty() || line.front() != '=') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    value.name = std::move(*name);
    if (line.starts_with("dword:")) {
        line.remove_prefix(6);
        // Exactly eight digits, so the number fills 32 bits and cannot overflow.
        if (line.size() != 8) {
            return std::nullopt;
        }
        std::uint32_t number = 0;
        for (char c : line) {
            int d = HexDigit(c);
            if (d < 0) {
                return std::nullopt;
            }
            number = number * 16 + static_cast<std::uint32_t>(d);
        }
        value.type = ValueType::Dword;
        // Stored lowest byte first whatever the processor's byte order, as Serialize expects:
        // 000004d2 becomes D2 04 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            value.data.push_back(static_cast<std::uint8_t>(number >> shift));
        }
    } else if (line.starts_with("sz:")) {
        line.remove_prefix(3);
        auto text = TakeQuoted(line);
        if (!text || !line.empty()) {
            return std::nullopt;
        }
        value.type = ValueType::Sz;
        value.data.assign(text->begin(), text->end());
        // In memory a text carries its ending zero, which the file leaves out: sz:"ab" becomes 61
        // 62 00, and sz:"" a single zero byte.
        value.data.push_back(0);
    } else if (line.starts_with("hex:")) {
        line.remove_prefix(4);
        // Two digits make a byte, so an odd count is refused; nothing at all after hex: is a valid
        // empty value.
        if (line.size() % 2 != 0) {
            return std::nullopt;
        }
        value.type = ValueType::Binary;
        for (std::size_t i = 0; i < line.size(); i += 2) {
            int hi = HexDigit(line[i]);
            int lo = HexDigit(line[i + 1]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            value.data.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
    } else {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::string> StoreDocument::CanonicalPath(std::string_view keyPath) {
    if (keyPath.ends_with('\\')) {
        keyPath.remove_suffix(1);
    }
    if (keyPath.empty()) {
        return std::string();
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t end = keyPath.find('\\', start);
        std::string_view component =
            keyPath.substr(start, end == std::string_view::npos ? keyPath.npos : end - start);
        if (component.empty() || std::any_of(component.begin(), component.end(), [](char c) {
                return IsControl(static_cast<unsigned char>(c));
            })) {
            return std::nullopt;
        }
        if (end == std::string_view::npos) {
            return std::string(keyPath);
        }
        start = end + 1;
    }
}

namespace {

// The next line of `text`, taken off it, without its line end; none when
// the line has no line feed: every line a writer produces ends with one, so
// a line without it is where the file was cut.
std::optional<std::string_view> TakeLine(std::string_view& text) {
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    // Lets a file saved with CR LF line ends be read; a carriage return belonging to a value is
    // written as \x0d and is not touched.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// The key path of a section header "[path]", written as the writer writes
// it (canonical, not the root); none for anything else.
std::optional<std::string> SectionPath(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') {
        return std::nullopt;
    }
    const std::string_view inner = line.substr(1, line.size() - 2);
    auto path = StoreDocument::CanonicalPath(inner);
    // The comparison refuses a header such as [A\], which CanonicalPath alone would accept as A.
    if (!path || path->empty() || *path != inner) {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<StoreDocument> StoreDocument::Parse(std::string_view text) {
    StoreDocument doc;
    bool seenMagic = false;
    bool seenEnd = false;
    Key* current = nullptr;
    // A section may come after a subkey of it made it exist; only a second
    // header for the same key is a fault. Both sets hold names in lower case.
    std::unordered_set<std::string> headers;
    std::unordered_set<std::string> currentNames;
    while (!text.empty()) {
        const auto next = TakeLine(text);
        if (!next) {
            return std::nullopt;
        }
        const std::string_view line = *next;
        // Checked before blank lines and comments are skipped, so nothing may stand above the
        // magic line.
        if (!seenMagic) {
            if (line != kMagicLine) {
                return std::nullopt;
            }
            seenMagic = true;
            continue;
        }
        // Coming before the test for the end line, this allows blank lines and comments after it,
        // but nothing else.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (seenEnd) {
            return std::nullopt;
        }
        if (line == kEndLine) {
            seenEnd = true;
            continue;
        }
        if (line.front() == '[') {
            auto path = SectionPath(line);
            if (!path || !headers.insert(Lowered(*path)).second) {
                return std::nullopt;
            }
            // Does nothing when a subkey's section already made the key, which then keeps the
            // spelling from that section: after [Foo\Bar], a header [foo] fills the key listed as
            // Foo.
            doc.AddKey(*path);
            // Looked up again after AddKey, because appending to keys_ may move the keys that an
            // earlier pointer refers to.
            current = doc.FindKey(*path);
            // A section is the only place its key's values are written, and
            // a key made by an earlier subkey's section has none yet.
            currentNames.clear();
            continue;
        }
        auto value = ParseValueLine(line);
        // Refuses a value above the first section, and a name repeated within its section in any
        // letter case.
        if (!value || current == nullptr || !currentNames.insert(Lowered(value->name)).second) {
            return std::nullopt;
        }
        current->values.push_back(std::move(*value));
    }
    // Catches a file cut exactly between two lines, which TakeLine cannot notice, and also an
    // empty one.
    if (!seenEnd) {
        return std::nullopt;
    }
    return doc;
}

// Writes keys and values in the order they are held. Paths go out unescaped, so they must be
// canonical for Parse to accept the result. Comments are not part of the document: those a person
// added are gone after a rewrite.
std::string StoreDocument::Serialize() const {
    std::string out;
    out += kMagicLine;
    out += "\n# Machine-wide settings of Norvane SQL Divevi: one [key path] section per key,\n"
           "# then its values as \"name\"=dword:<8 hex digits>, \"name\"=sz:\"text\" or\n"
           "# \"name\"=hex:<bytes in hex>. The line \"end\" closes the file; a file without\n"
           "# it is taken as cut short and kept aside.\n";
    for (const Key& key : keys_) {
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const Value& value : key.values) {
            AppendQuoted(out, value.name);
            out += '=';
            switch (value.type) {
            case ValueType::Dword: {
                std::uint32_t number = 0;
                // Builds the number from the lowest byte up, the reverse of ParseValueLine.
                // Missing bytes count as zero and those past the fourth are not written.
                for (std::size_t i = 0; i < 4 && i < value.data.size(); ++i) {
                    number |= static_cast<std::uint32_t>(value.data[i]) << (8 * i);
                }
                char digits[9];
                std::snprintf(digits, sizeof digits, "%08x", number);
                out += "dword:";
                out += digits;
                break;
            }
            case ValueType::Sz: {
                // Leaves off the last byte, the ending zero that ParseValueLine and SetValue make
                // sure of. The test for empty data keeps size() - 1 from wrapping around.
                std::string_view textBytes(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.empty() ? 0 : value.data.size() - 1);
                out += "sz:";
                AppendQuoted(out, textBytes);
                break;
            }
            case ValueType::Binary:
                out += "hex:";
                for (std::uint8_t b : value.data) {
                    AppendHexByte(out, b);
                }
                break;
            }
            out += '\n';
        }
    }
    out += "\n";
    out += kEndLine;
    out += '\n';
    return out;
}

// The root exists in every document without an entry in index_, so FindValue finds no values
// there.
bool StoreDocument::HasKey(std::string_view path) const {
    return path.empty() || index_.count(Lowered(path)) != 0;
}

const StoreDocument::Value* StoreDocument::FindValue(std::string_view path,
                                                     std::string_view name) const {
    const auto at = index_.find(Lowered(path));
    if (at == index_.end()) {
        return nullptr;
    }
    const Key* key = &keys_[at->second];
    auto value = std::find_if(key->values.begin(), key->values.end(),
                              [&](const Value& v) { return SameName(v.name, name); });
    return value == key->values.end() ? nullptr : &*value;
}

// Adds missing parents first: A\B\C in an empty document appends A, A\B and A\B\C at positions 0,
// 1 and 2. Returns false for the root and for a key that exists in any letter case.
bool StoreDocument::AddKey(std::string_view path) {
    if (path.empty() || HasKey(path)) {
        return false;
    }
    std::size_t cut = path.rfind('\\');
    if (cut != std::string_view::npos) {
        AddKey(path.substr(0, cut));
    }
    // Must come before the append, while the size is still the position the new key will take.
    index_.emplace(Lowered(path), keys_.size());
    keys_.push_back(Key{std::string(path), {}});
    return true;
}

// Creates the key and its parents when missing. The path must name a key below the root, since the
// root has no entry to hold values.
void StoreDocument::SetValue(std::string_view path, std::string_view name, ValueType type,
                             std::vector<std::uint8_t> data) {
    // Serialize drops a text's last byte, so one that arrives without an ending zero would lose a
    // character: 61 62 is kept as 61 62 00.
    if (type == ValueType::Sz && (data.empty() || data.back() != 0)) {
        data.push_back(0);
    }
    AddKey(path);
    Key* key = FindKey(path);
    auto value = std::find_if(key->values.begin(), key->values.end(),
                              [&](const Value& v) { return SameName(v.name, name); });
    if (value == key->values.end()) {
        key->values.push_back(Value{std::string(name), type, std::move(data)});
    } else {
        // Only type and data are replaced; the value keeps its place and the spelling it was first
        // saved under.
        value->type = type;
        value->data = std::move(data);
    }
}

// The pointer leads into keys_, so it must not be used after another AddKey.
StoreDocument::Key* StoreDocument::FindKey(std::string_view path) {
    const auto at = index_.find(Lowered(path));
    return at == index_.end() ? nullptr : &keys_[at->second];
}

} // namespace machinestore
