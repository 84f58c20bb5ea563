// The text rules of the reports: whatever bytes a statement holds, a report
// gets valid UTF-8 and XML, and a test case's name is one short line.
#include "cli/ReportText.h"

#include "cli/JsonReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

const std::string kBad = "\xEF\xBF\xBD";

TEST(ReportTextTest, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80"},
        {"latin-1 caf\xE9", "latin-1 caf" + kBad},
        {"\xC0\xAF overlong", kBad + kBad + " overlong"},
        {"\xED\xA0\x80 surrogate", kBad + kBad + kBad + " surrogate"},
        {"\xF4\x90\x80\x80 past U+10FFFF", kBad + kBad + kBad + kBad + " past U+10FFFF"},
        {"cut \xE2\x80", "cut " + kBad + kBad},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(cli::ValidUtf8(in), out) << in;
    }
}

TEST(ReportTextTest, XmlEscapingKeepsEveryCharacterAReaderCanGetBack) {
    EXPECT_EQ(cli::XmlEscaped("a < b & \"c\" 'd' >", false), "a &lt; b &amp; \"c\" 'd' &gt;");
    EXPECT_EQ(cli::XmlEscaped("a < b & \"c\"", true), "a &lt; b &amp; &quot;c&quot;");
    EXPECT_EQ(cli::XmlEscaped("1\r\n2\t3", false), "1&#13;\n2\t3");
    EXPECT_EQ(cli::XmlEscaped("1\r\n2\t3", true), "1&#13;&#10;2&#9;3");
    // XML 1.0 has no way to carry other control characters at all.
    EXPECT_EQ(cli::XmlEscaped(std::string("a\0b\x1b", 4), false), "a" + kBad + "b" + kBad);
    // Nor U+FFFE and U+FFFF, though they are well-formed UTF-8; U+FFFD and
    // the characters around them stay.
    EXPECT_EQ(
        cli::XmlEscaped("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xEF\xBF\xBC\xF0\x90\x80\x80", true),
        kBad + kBad + kBad + "\xEF\xBF\xBC\xF0\x90\x80\x80");
}

TEST(ReportTextTest, JsonEscapingIsTheJsonLibrarysInPiecesOfAnySize) {
    const std::string cases[] = {
        "plain",
        "quote \" backslash \\ slash /",
        std::string("\0\x01\x1f\b\f\n\r\t\x7f", 9),
        "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBE",
        "latin-1 caf\xE9",
        std::string(200 * 1024, 'x') + "\xC3\xA9" + std::string(70 * 1024, '"'),
    };
    for (const std::string& text : cases) {
        std::string escaped;
        std::size_t pieces = 0;
        cli::JsonEscape(text, [&](std::string_view piece) {
            escaped += piece;
            ++pieces;
        });
        const std::string expected = cli::JsonLine(nlohmann::ordered_json(text));
        EXPECT_EQ("\"" + escaped + "\"", expected) << text.substr(0, 40);
        EXPECT_LE(pieces, 1 + text.size() / (60 * 1024));
    }
    // A sequence cut short is one bad byte after another, as in the XML
    // report (the library would make it one U+FFFD).
    std::string cut;
    cli::JsonEscape("cut \xE2\x80", [&](std::string_view piece) { cut += piece; });
    EXPECT_EQ(cut, "cut " + kBad + kBad);
}

TEST(ReportTextTest, TitlesNameTheStatementItsLinesAndTheStartOfItsText) {
    EXPECT_EQ(cli::StatementTitle(1, 4, 4, "SELECT 1"), "statement 1 (line 4): SELECT 1");
    EXPECT_EQ(cli::StatementTitle(12, 40, 43, "UPDATE customer SET\r\n  name = 'x'"),
              "statement 12 (lines 40\xE2\x80\x93"
              "43): UPDATE customer SET \xE2\x80\xA6");
    const std::string longText = "INSERT INTO t VALUES ('" + std::string(80, 'x') + "')";
    EXPECT_EQ(cli::StatementTitle(2, 1, 1, longText),
              "statement 2 (line 1): " + longText.substr(0, 60) + " \xE2\x80\xA6");
    // Sixty characters, not bytes: no character is cut in two.
    const std::string wide = std::string(59, 'a') + "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(cli::StatementTitle(3, 1, 1, wide),
              "statement 3 (line 1): " + std::string(59, 'a') + "\xC3\xA9 \xE2\x80\xA6");
}

} // namespace
