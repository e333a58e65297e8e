#include "common/text_case.h"

#include <gtest/gtest.h>

namespace kantira {
namespace {

// The login dialog upper-cases what is typed: these decide which logins and
// passwords the shell refuses.
TEST(TextCase, UpperCasesTheRegistersScriptsAndLeavesTheRest)
{
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {
        {"prov-1", "PROV-1"},
        {"провизор ёлкин", "ПРОВИЗОР ЁЛКИН"},
        {"ђѕіїјљњћќўџ", "ЂЅІЇЈЉЊЋЌЎЏ"},        // Cyrillic beyond Russian
        {"ґ ѣ ӂ ӏ", "Ґ Ѣ Ӂ Ӏ"},                   // pairs of the extended block
        {"àéîõüÿ straße", "ÀÉÎÕÜŸ STRASSE"},      // Latin-1, ß as Qt writes it
        {"ąčęłńšž", "ĄČĘŁŃŠŽ"},                   // Latin Extended-A
        {"αβγ ως άέ", "ΑΒΓ ΩΣ ΆΈ"},               // Greek, final sigma
        {"ПРОВ 12 №5 «»", "ПРОВ 12 №5 «»"},      // nothing to change
        {"\xFF\xC3", "\xFF\xC3"},                 // malformed bytes stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(upperCaseUtf8(c.text), c.upper) << c.text;
        EXPECT_EQ(hasLowerCase(c.text), std::string(c.text) != c.upper) << c.text;
    }
}

} // namespace
} // namespace kantira
