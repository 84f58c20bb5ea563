// The text form of the store file: what a person reads in it, that every value
// comes back byte for byte, and that a damaged or cut file is never taken for
// a good one.
#include "machinestore/linux/StoreDocument.h"

#include <gtest/gtest.h>

namespace {

using machinestore::StoreDocument;
using machinestore::ValueType;

// Takes a view so that a caller can give an explicit length: a literal with a NUL inside, passed
// without one, would end at that NUL.
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// One key with values of all three types, and only the deepest key is named. Its parents SOFTWARE
// and SOFTWARE\Norvane still come out as sections of their own when the document is written.
StoreDocument SampleDocument() {
    StoreDocument doc;
    const std::string key = "SOFTWARE\\Norvane\\Norvane SQL Divevi";
    // A text is stored with its closing NUL, which the written form leaves out.
    doc.SetValue(key, "FileName", ValueType::Sz,
                 Bytes(std::string("C:\\x \"y\".sql") + std::string(1, '\0')));
    // Numbers are held low byte first: 1, 0, 0, 0 is written as dword:00000001.
    doc.SetValue(key, "AuthType", ValueType::Dword, {1, 0, 0, 0});
    doc.SetValue(key, "DbType", ValueType::Dword, {0xff, 0xff, 0xff, 0xff});
    doc.SetValue(key, "Password", ValueType::Binary, {0x6e, 0x00, 0xff});
    return doc;
}

TEST(StoreDocument, ReadsAsTypedTextAPersonCanFollow) {
    EXPECT_EQ(SampleDocument().Serialize(),
              "nrvsqldivevi-store 1\n"
              "# Machine-wide settings of Norvane SQL Divevi: one [key path] section per key,\n"
              "# then its values as \"name\"=dword:<8 hex digits>, \"name\"=sz:\"text\" or\n"
              "# \"name\"=hex:<bytes in hex>. The line \"end\" closes the file; a file without\n"
              "# it is taken as cut short and kept aside.\n"
              "\n[SOFTWARE]\n"
              "\n[SOFTWARE\\Norvane]\n"
              "\n[SOFTWARE\\Norvane\\Norvane SQL Divevi]\n"
              "\"FileName\"=sz:\"C:\\\\x \\\"y\\\".sql\"\n"
              "\"AuthType\"=dword:00000001\n"
              "\"DbType\"=dword:ffffffff\n"
              "\"Password\"=hex:6e00ff\n"
              "\nend\n");
}

TEST(StoreDocument, EveryValueComesBackByteForByte) {
    std::string allBytes;
    for (int b = 1; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    struct Case {
        const char* label;
        std::string name;
        ValueType type;
        std::vector<std::uint8_t> data;
    };
    std::vector<std::uint8_t> binaryAll(256);
    for (int b = 0; b < 256; ++b) {
        binaryAll[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    }
    // The cases share one key, so their names must differ. The accented path is split into two
    // literals because a hex escape takes in every hex digit that follows, and the e of "es" would
    // join \xa9.
    std::vector<Case> cases = {
        {"empty text", "Empty", ValueType::Sz, {0}},
        {"every byte in a text", "All", ValueType::Sz, Bytes(allBytes + '\0')},
        {"NUL inside a text", "Nul", ValueType::Sz, Bytes(std::string_view("ab\0cd\0", 6))},
        {"line breaks", "Lines", ValueType::Sz, Bytes(std::string_view("a\r\nb\n\0", 6))},
        {"UTF-8 text", "Chemin", ValueType::Sz,
         Bytes("D:\\donn\xc3\xa9"
               "es\\x.sql" +
               std::string(1, '\0'))},
        {"odd value name", "=\"]\\\n\t\xe9", ValueType::Sz, {'x', 0}},
        {"empty value name", "", ValueType::Dword, {4, 3, 2, 1}},
        {"empty bytes", "NoBytes", ValueType::Binary, {}},
        {"every byte value", "Bin", ValueType::Binary, binaryAll},
    };
    StoreDocument doc;
    for (const auto& c : cases) {
        // The key name itself holds brackets and a space, so its section line must not be taken to
        // end at the first closing bracket.
        doc.SetValue("K\\Sub key [1]", c.name, c.type, c.data);
    }
    std::string text = doc.Serialize();
    auto parsed = StoreDocument::Parse(text);
    ASSERT_TRUE(parsed) << text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto* value = parsed->FindValue("K\\Sub key [1]", c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->name, c.name);
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->data, c.data);
    }
    EXPECT_EQ(parsed->Serialize(), text);
}

TEST(StoreDocument, EveryFileCutShortIsRejected) {
    std::string text = SampleDocument().Serialize();
    ASSERT_TRUE(StoreDocument::Parse(text));
    // The lengths run from nothing to one byte short of the whole, so the last cut drops just the
    // final line break: "end" without it is refused too.
    for (std::size_t n = 0; n < text.size(); ++n) {
        EXPECT_FALSE(StoreDocument::Parse(text.substr(0, n))) << "cut after " << n << " bytes";
    }
}

TEST(StoreDocument, RejectsWhatNoWriterProduces) {
    // Cases that begin with this good format line can only be refused for what comes after it.
    const std::string head = "nrvsqldivevi-store 1\n";
    struct Case {
        const char* label;
        std::string text;
    };
    // "-0000001" has eight characters, so a length check alone would let it through. [a] repeats
    // [A] because names are compared without regard to letter case, and "X" repeats "x" although
    // its type differs.
    const Case cases[] = {
        {"another format", "nrvsqldivevi-store 2\n[A]\nend\n"},
        {"no format line", "[A]\n\"x\"=dword:00000001\nend\n"},
        {"value outside a section", head + "\"x\"=dword:00000001\nend\n"},
        {"short number", head + "[A]\n\"x\"=dword:0000001\nend\n"},
        {"number with a sign", head + "[A]\n\"x\"=dword:-0000001\nend\n"},
        {"unknown type", head + "[A]\n\"x\"=expand:\"%PATH%\"\nend\n"},
        {"odd hex digits", head + "[A]\n\"x\"=hex:abc\nend\n"},
        {"unknown escape", head + "[A]\n\"x\"=sz:\"a\\nb\"\nend\n"},
        {"unclosed text", head + "[A]\n\"x\"=sz:\"abc\nend\n"},
        {"text after the closing quote", head + "[A]\n\"x\"=sz:\"a\" b\nend\n"},
        {"unquoted name", head + "[A]\nx=dword:00000001\nend\n"},
        {"same section twice", head + "[A]\n[a]\nend\n"},
        {"same value twice", head + "[A]\n\"x\"=dword:00000001\n\"X\"=sz:\"\"\nend\n"},
        {"empty key component", head + "[A\\\\B]\nend\n"},
        {"lines after end", head + "[A]\nend\n[B]\n"},
        {"binary junk", head + std::string("\x01\x02\xff\n", 4) + "end\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(StoreDocument::Parse(c.text)) << c.label;
    }
}

TEST(StoreDocument, AcceptsWhatACarefulEditorLeaves) {
    // [A] comes after its subkey [A\B], which has already brought A into being; naming it once
    // itself is not a repeat. CRLF line ends, a comment and blank lines, even after "end", are
    // accepted.
    auto doc = StoreDocument::Parse("nrvsqldivevi-store 1\r\n"
                                    "# edited by hand\r\n"
                                    "[A\\B]\r\n"
                                    "\r\n"
                                    "\"x\"=sz:\"1\"\r\n"
                                    "[A]\r\n"
                                    "end\r\n"
                                    "\n");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->HasKey("a"));
    ASSERT_NE(doc->FindValue("a\\b", "X"), nullptr);
    EXPECT_EQ(doc->FindValue("A\\B", "x")->data, Bytes(std::string_view("1\0", 2)));
}

TEST(StoreDocument, AFileOfManySectionsLoadsWholeAndStillRefusesRepeats) {
    // 30,000 sections as a person might leave them: subkeys before their
    // parents, names in other letter cases, a few values each.
    constexpr int kSections = 30000;
    std::string text = "nrvsqldivevi-store 1\n";
    for (int i = kSections - 1; i >= 0; --i) {
        text += "[Root\\Group" + std::to_string(i % 100) + "\\Key" + std::to_string(i) + "]\n";
        // i % 10 is a single digit, so seven zeros go before it: 7 becomes 00000007.
        text += "\"Number\"=dword:" + std::string(8 - std::to_string(i % 10).size(), '0') +
                std::to_string(i % 10) + "\n";
        text += "\"Name\"=sz:\"value " + std::to_string(i) + "\"\n";
    }
    // Each group already exists as the parent of its keys. Its own section, in other letter cases,
    // comes last and is the first to name it, so it is no repeat.
    for (int g = 0; g < 100; ++g) {
        text += "[ROOT\\group" + std::to_string(g) + "]\n\"Count\"=dword:00000001\n";
    }
    const std::string good = text + "end\n";
    auto doc = StoreDocument::Parse(good);
    ASSERT_TRUE(doc);
    // Every section, its ancestors made on the way, and no more.
    EXPECT_EQ(doc->Keys().size(), static_cast<std::size_t>(kSections + 100 + 1));
    // The step of 997 spreads 31 probes over the file and its groups: i = 997 looks up
    // root\GROUP97\key997, which was written as Root\Group97\Key997.
    for (int i = 0; i < kSections; i += 997) {
        const std::string key =
            "root\\GROUP" + std::to_string(i % 100) + "\\key" + std::to_string(i);
        const auto* name = doc->FindValue(key, "NAME");
        ASSERT_NE(name, nullptr) << key;
        const std::string expected = "value " + std::to_string(i);
        EXPECT_EQ(std::string(name->data.begin(), name->data.end() - 1), expected);
    }
    ASSERT_NE(doc->FindValue("Root\\Group7", "count"), nullptr);
    // The same file written out reads back the same, section for section.
    EXPECT_EQ(StoreDocument::Parse(doc->Serialize())->Serialize(), doc->Serialize());

    // A repeat far from the first one is still found, in any letter case.
    EXPECT_FALSE(StoreDocument::Parse(text + "[root\\group45\\KEY12345]\nend\n"));
    // Group9 has had its section as [ROOT\group9], and the value repeats as well.
    EXPECT_FALSE(StoreDocument::Parse(text + "[Root\\Group9]\n\"a\"=dword:00000000\n"
                                             "\"A\"=dword:00000000\nend\n"));
    // New is a path not seen before, so it is accepted: the refusals above come from the repeats
    // and not from adding to the file.
    EXPECT_TRUE(StoreDocument::Parse(text + "[Root\\Group9\\New]\n\"a\"=dword:00000000\nend\n"));
}

TEST(StoreDocument, CanonicalPathDropsOneTrailingBackslashOnly) {
    EXPECT_EQ(StoreDocument::CanonicalPath("A\\B\\"), "A\\B");
    EXPECT_EQ(StoreDocument::CanonicalPath(""), "");
    // The empty path is valid, and a lone backslash reduces to it.
    EXPECT_EQ(StoreDocument::CanonicalPath("\\"), "");
    EXPECT_FALSE(StoreDocument::CanonicalPath("A\\\\B"));
    EXPECT_FALSE(StoreDocument::CanonicalPath("\\A"));
    // Dropping one backslash leaves A\B\, which still ends in an empty component.
    EXPECT_FALSE(StoreDocument::CanonicalPath("A\\B\\\\"));
    EXPECT_FALSE(StoreDocument::CanonicalPath("A\nB"));
}

} // namespace
