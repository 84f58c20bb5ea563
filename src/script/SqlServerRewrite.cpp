#include "script/SqlServerRewrite.h"

#include <cctype>
#include <string_view>

namespace script {
namespace {

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string Replace(const std::string& text, std::string_view from, std::string_view to,
                    bool wholeWord) {
    std::string out;
    out.reserve(text.size());
    bool inQuote = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!inQuote && std::string_view(text).substr(i, from.size()) == from &&
            (!wholeWord || i + from.size() == text.size() || !IsWordChar(text[i + from.size()]))) {
            out += to;
            i += from.size();
            continue;
        }
        if (text[i] == '\'') {
            inQuote = !inQuote;
        }
        out += text[i++];
    }
    return out;
}

} // namespace

std::string RewriteForSqlServer(const std::string& text) {
    std::string out = Replace(text, "DELETE *", "DELETE ", false);
    out = Replace(out, " TRUE", "1", true);
    out = Replace(out, " FALSE", "0", true);
    return Replace(out, " MOD ", " % ", false);
}

} // namespace script
