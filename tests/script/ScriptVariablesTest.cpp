// $(NAME) variables in statements: what is replaced, what is left as it is,
// and where an undefined one is.
#include "script/ScriptVariables.h"

#include <gtest/gtest.h>

namespace {

// Checks that $(NAME) references in a statement are replaced in place from one shared map, that an
// undefined one is reported by name and line, and which texts count as names. The map's keys are
// in upper case, the form VariableKey gives, and references in other cases still find them.
const std::map<std::string, std::string> kVariables = {
    {"SCHEMA", "app"}, {"WHO", "O'Brien $(SCHEMA)"}, {"EMPTY", ""}, {"V_2", "2"}};

TEST(ScriptVariables, NamesAreReplacedAnywhereWhateverTheirCase) {
    const struct {
        const char* text;
        const char* replaced;
    } cases[] = {
        {"CREATE TABLE $(schema).t", "CREATE TABLE app.t"},
        {"SELECT '$(Schema)', $(V_2)+$(v_2)", "SELECT 'app', 2+2"},
        // A value is not searched again for names.
        {"SELECT '$(WHO)'", "SELECT 'O'Brien $(SCHEMA)'"},
        {"x$(EMPTY)y", "xy"},
        {"$$(SCHEMA) $$ $", "$$(SCHEMA) $$ $"},
        {"$(SCHEMA $( $() $(a b) $(SCHEMA", "$(SCHEMA $( $() $(a b) $(SCHEMA"},
        {"$$$(SCHEMA)", "$$app"},
        {"no variables", "no variables"},
    };
    // Dollar signs pair off from the left, and a pair stays as written. In $$(SCHEMA) the pair
    // leaves a plain (SCHEMA), while in $$$(SCHEMA) the third sign opens a reference, giving
    // $$app.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string statement = c.text;
        script::UndefinedVariable undefined;
        EXPECT_TRUE(script::ReplaceVariables(statement, kVariables, 1, undefined));
        EXPECT_EQ(statement, c.replaced);
    }
}

TEST(ScriptVariables, AnUndefinedNameIsNamedWithItsLineAndNothingIsReplaced) {
    std::string statement = "INSERT INTO $(SCHEMA).t\r\nVALUES\r\n($(Missing), $(other))";
    const std::string before = statement;
    script::UndefinedVariable undefined;
    EXPECT_FALSE(script::ReplaceVariables(statement, kVariables, 7, undefined));
    EXPECT_EQ(undefined.name, "Missing");
    EXPECT_EQ(undefined.line, 9);
    EXPECT_EQ(statement, before);
}

TEST(ScriptVariables, ANameIsLettersDigitsAndUnderscore) {
    EXPECT_TRUE(script::IsVariableName("a_1"));
    EXPECT_TRUE(script::IsVariableName("9"));
    EXPECT_FALSE(script::IsVariableName(""));
    EXPECT_FALSE(script::IsVariableName("a-b"));
    EXPECT_FALSE(script::IsVariableName("a b"));
    EXPECT_EQ(script::VariableKey("ab_c1"), "AB_C1");
}

} // namespace
