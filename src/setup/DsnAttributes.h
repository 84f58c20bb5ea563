// The attributes an installer request brings: "keyword=value" strings, each
// ended by a NUL, the list ended by a second NUL. Keywords compare without
// regard to letter case, as in the ODBC configuration files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace setup {

class DsnAttributes {
public:
    using Entry = std::pair<std::string, std::string>;

    // Splits each string at its first '='. A string without one is kept as a
    // keyword with no value, and marked malformed.
    static DsnAttributes Parse(const char* list);

    const std::vector<Entry>& Entries() const { return entries_; }
    std::optional<std::string> Find(std::string_view keyword) const;
    // Replaces the value of `keyword`, keeping its spelling, or appends it.
    void Set(std::string_view keyword, std::string_view value);
    // Adds `keyword` only when the request did not give it.
    void SetDefault(std::string_view keyword, std::string_view value);
    void Erase(std::string_view keyword);

    // The first keyword that cannot stand in a configuration file: empty,
    // malformed, or holding a control character or a bracket (either would
    // start another section). Empty when every keyword is sound.
    std::optional<std::string> BadKeyword() const;
    // The first keyword whose value holds a control character (a line break
    // would write extra keys into the file). Empty when none does.
    std::optional<std::string> KeywordWithBadValue() const;

private:
    std::vector<Entry> entries_;
    std::vector<std::string> malformed_;
};

} // namespace setup
