#include "client/core/startup_constants.h"
#include "locale_guard.h"

#include <gtest/gtest.h>

#include <limits>

namespace kantira {
namespace {

TEST(VersionText, ThreeSignificantDigitsTwoDecimalsAndAFullStop)
{
    // A decimal comma in the regional format must not leak into the text.
    test::LocaleGuard locale(test::LocaleGuard::russian());
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {2.4f, "2.40"}, {2.456f, "2.46"}, {12.34f, "12.30"}, {2.2f, "2.20"},
        {2.41f, "2.41"}, {0.0f, "0.00"}, {3.0f, "3.00"}, {9.996f, "10.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionText(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(VersionSuffix(ClientVersion), QStringLiteral(" v2.40"));
}

TEST(VersionGate, ComparesAsSinglePrecisionNumbers)
{
    EXPECT_TRUE(ClientVersionAccepted(2.2f));
    EXPECT_TRUE(ClientVersionAccepted(float(2.4))); // "2,4" read as a double, then narrowed
    EXPECT_FALSE(ClientVersionAccepted(2.41f));
    // Another client's version, as the start-up passes it; no number admits none.
    EXPECT_TRUE(ClientVersionAccepted(2.41f, 2.5f));
    EXPECT_FALSE(ClientVersionAccepted(std::numeric_limits<float>::quiet_NaN(), 2.5f));
    EXPECT_EQ(VersionText(2.41f), QStringLiteral("2.41")); // as the outdated message ends
}

} // namespace
} // namespace kantira
