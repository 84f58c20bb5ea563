// Where a cut value ends as text: only a UTF-8 character split by the cut
// goes, and only when the text before it is UTF-8.
#include "easyodbc/TextCut.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TextCutTest, DropsOnlyASplitUtf8Character) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"plain", 5},
        {"caf\xC3\xA9", 5},              // whole
        {"caf\xC3", 3},                  // split two-byte
        {"x\xE2\x82", 1},                // split three-byte
        {"x\xF0\x9F\x98", 1},            // split four-byte
        {"x\xF0", 1},                    // only the lead
        {"\xE9t\xE9", 3},                // Latin-1: not UTF-8, kept
        {"a\xC3(\xC3", 4},               // invalid before the end: kept
        {"a\xC0\x80\xC3", 4},            // an overlong form is no UTF-8
        {"a\xED\xA0", 3},                // a surrogate's start is no UTF-8
        {"a\xF4\x90", 3},                // past U+10FFFF is no UTF-8
        {"a\xE0\x9F", 3},                // an overlong three-byte start
        {"\xE2\x82\xAC\xE2\x82\xAC", 6}, // two whole
        {"\x80", 1},                     // a stray continuation byte
    };
    for (const auto& [bytes, whole] : cases) {
        EXPECT_EQ(easyodbc::WholeUtf8Length(bytes), whole) << bytes;
    }
}

// A value shown up to a limit of 4 bytes: the bytes known of it, and
// whether they are all of it.
TEST(TextCutTest, ShowsAValueUpToTheLimitLosingOnlyAReallySplitCharacter) {
    struct Case {
        std::string bytes;
        bool complete;
        std::size_t shown;
    };
    const Case cases[] = {
        {"abc", true, 3},                       // shorter than the limit
        {"abcd", true, 4},                      // exactly the limit
        {std::string("ab\0cdef", 7), false, 2}, // the text ends at a NUL
        {"abc\xC3\xA9z", false, 3},             // é split by the cut: it goes
        {"abc\xE9xy", false, 4},                // Latin-1 é, then ASCII: no character, kept
        {"abc\xC3", true, 4},                   // the value ends inside it: kept
        {"abc\xC3", false, 3},                  // nothing known after the cut: taken as split
        {"ab\xE2\x82\xAC", false, 2},           // € split after two of three
        {"ab\xE2\x82x", false, 4},              // looked like €, was not
        {"a\xF0\x9F\x98\x80", false, 1},
        {"\xE9"
         "bc\xC3\xA9",
         false, 4}, // not UTF-8 before the cut: every byte kept
    };
    for (const auto& [bytes, complete, shown] : cases) {
        EXPECT_EQ(easyodbc::ShownLength(bytes, 4, complete), shown) << bytes;
    }
}

} // namespace
