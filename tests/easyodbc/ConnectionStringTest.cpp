// Building and showing ODBC connection strings: values braced as drivers
// read them, and passwords left out of what is shown.
#include "easyodbc/ConnectionString.h"

#include <gtest/gtest.h>

namespace {

// The password is braced in each case that adds credentials, even when empty, while the user is
// braced only for a special character or a leading blank. Only closing braces double, so a}}b;c={d
// becomes {a}}}}b;c={d}. A semicolon joins the base only if it lacks one, and an empty user leaves
// the base as it was, password dropped.
TEST(ConnectionString, CredentialsAreBracedWhereNeededWithEveryClosingBraceDoubled) {
    const struct {
        const char* base;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"DRIVER={x};DATABASE=d", "sa", "pw", "DRIVER={x};DATABASE=d;UID=sa;PWD={pw};"},
        {"DSN=a;", "u", "", "DSN=a;UID=u;PWD={};"},
        {"DSN=a", "o;k}x", "a}}b;c={d", "DSN=a;UID={o;k}}x};PWD={a}}}}b;c={d};"},
        {"DSN=a", " u", "p", "DSN=a;UID={ u};PWD={p};"},
        {"DSN=a", "", "ignored", "DSN=a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(easyodbc::WithCredentials(c.base, c.user, c.password), c.expected);
    }
}

// A braced value runs to its first undoubled closing brace, so {a;b}}c} is masked whole. Keys
// match in either case and with blanks around them, but pwd=1 inside the braces of UID is no key.
// An unclosed brace masks everything to the end, UID=u included, rather than risk showing part of
// a password.
TEST(ConnectionString, PasswordValuesAreLeftOutOfWhatIsShown) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"DRIVER={SQL Server};SERVER=h;PWD=secret;UID=sa",
         "DRIVER={SQL Server};SERVER=h;PWD=***;UID=sa"},
        {"password={a;b}}c};x=1", "password=***;x=1"},
        {" Pwd = {x} ;Database=d;", " Pwd =***;Database=d;"},
        {"UID={pwd=1};PWD={}}};", "UID={pwd=1};PWD=***;"},
        {"DATABASE=/tmp/x.db", "DATABASE=/tmp/x.db"},
        {"odd;PWD", "odd;PWD"},
        {"PWD={never closed;UID=u", "PWD=***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(easyodbc::WithoutPasswords(c.text), c.shown);
    }
}

} // namespace
