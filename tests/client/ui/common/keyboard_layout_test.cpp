#include "client/platform/keyboard_layout.h"

#include <gtest/gtest.h>

using namespace kantira::platform;

namespace {

TEST(KeyboardLayout, LayoutNamesAndIndicatorsOfLanguageIds)
{
    struct Case {
        int id;
        const char* name;
        const char* indicator;
    };
    const Case cases[] = {
        {1049, "00000419", "РУ"},
        {1033, "00000409", "EN"},
        {1058, "00000422", "EN"}, // any other language shows "EN"
        {0x0C1A, "00000C1A", "EN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(keyboardLayoutName(c.id), QString::fromLatin1(c.name));
        EXPECT_EQ(SwitchKeyboardLayout(c.id), QString::fromUtf8(c.indicator));
    }
}

TEST(KeyboardLayout, DoesNothingWhereThePlatformHasNoLayouts)
{
    // The tests run offscreen: nothing to switch, and no failure either.
    EXPECT_FALSE(activateKeyboardLayout(1049));
    EXPECT_FALSE(activateKeyboardLayout(1033));
}

} // namespace
