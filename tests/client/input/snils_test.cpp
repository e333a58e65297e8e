/*
 * Tests the SNILS helpers on both the shaped "123-456-789 01" form and the bare eleven digits.
 * Stripping works by position alone. The checksum accepts either form. Field validation also
 * demands the separators, so a bare number that passes the checksum still fails as a field.
 */
#include "client/input/snils.h"

#include <gtest/gtest.h>

namespace kantira::input {
namespace {

// Separators are dropped by where they stand, not by what they are, so letters in those places
// vanish too. A short input loses only the separators it reaches.
TEST(Snils, StripSeparatorsWorksByPosition)
{
    EXPECT_EQ(StripSnilsSeparators(QStringLiteral("112-233-445 95")), QStringLiteral("11223344595"));
    EXPECT_EQ(StripSnilsSeparators(QStringLiteral("112x233y445z95")), QStringLiteral("11223344595"));
    EXPECT_EQ(StripSnilsSeparators(QStringLiteral("112-23")), QStringLiteral("11223"));
    EXPECT_EQ(StripSnilsSeparators(QString()), QString());
}

TEST(Snils, ChecksumValid)
{
    struct Case {
        const char* value;
        bool valid;
    };
    // The pairs differ only in the check digits, so each sum shows the one ending accepted next to
    // the endings refused.
    const Case cases[] = {
        {"112-233-445 95", true}, // sum 95: the sum itself
        {"11223344595", true},
        {"112-233-445 96", false},
        {"100-356-355 00", true}, // sum 100
        {"100-356-355 01", false},
        {"100-079-190 00", true}, // sum 101
        {"100-079-190 01", false},
        {"100-166-299 01", true}, // sum 102: 102 mod 101
        {"100-166-299 00", false},
        {"100-166-299 02", false},
        {"106-897-449 00", true}, // sum 201: 201 mod 101 = 100, written 00
        {"100-958-199 49", true}, // sum 150
        {"001-001-998 64", false}, // below the first issued number, whatever the check
        {"001-001-999 65", true},
        {"112-233-445 9", false}, // one check digit
        {"112-233-445", false},   // none
        {"112233445", false},
        {"11a-233-445 95", false},
        {"112-233-445 9a", false},
        {"", false},
        {" \t ", false},
    };
    // The failing text goes into the message, so a broken case can be told apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(SnilsChecksumValid(QString::fromUtf8(c.value)), c.valid) << c.value;
    // A null QString is checked apart from the empty literal above.
    EXPECT_FALSE(SnilsChecksumValid(QString()));
}

// The field check trims surrounding blanks and tabs before validating, but it rejects the bare
// digits that SnilsChecksumValid accepts.
TEST(Snils, FieldNeedsSeparators)
{
    EXPECT_TRUE(SnilsFieldValid(QStringLiteral("112-233-445 95")));
    EXPECT_TRUE(SnilsFieldValid(QStringLiteral("  112-233-445 95\t")));
    EXPECT_FALSE(SnilsFieldValid(QStringLiteral("11223344595")));
    EXPECT_FALSE(SnilsFieldValid(QStringLiteral("112-233-445 96")));
    EXPECT_FALSE(SnilsFieldValid(QString()));
}

} // namespace
} // namespace kantira::input
