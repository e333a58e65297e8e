/*
 * Tests how OptionStore turns option values into text and back, and how it reads and writes
 * Options rows through a test register server. Values are written in the current locale's format,
 * but numbers read back with either decimal separator, and booleans read from True/False or -1/0.
 * The server tests run as administrator under a Russian default locale, so a stored 2.2 appears as
 * 2,2. They check that missing options are created with their default, how the organisation number
 * narrows a lookup, and what happens without a session.
 */
#include "client/core/option_store.h"
#include "client/model/conversion_error.h"
#include "client/model/options.h"
#include "locale_guard.h"
#include "../model/register_test_server.h"

#include <gtest/gtest.h>

namespace kantira {
namespace {

using test::LocaleGuard;

TEST(OptionText, ValuesAreStoredInTheRegionalFormat)
{
    const QLocale ru = LocaleGuard::russian(), en = LocaleGuard::english();
    EXPECT_EQ(OptionStore::valueText(2.2, ru), QStringLiteral("2,2"));
    EXPECT_EQ(OptionStore::valueText(2.2, en), QStringLiteral("2.2"));
    // No group separator is written, even for five integer digits.
    EXPECT_EQ(OptionStore::valueText(12345.5, ru), QStringLiteral("12345,5")); // no grouping
    EXPECT_EQ(OptionStore::valueText(0, ru), QStringLiteral("0"));
    EXPECT_EQ(OptionStore::valueText(2024, ru), QStringLiteral("2024"));
    EXPECT_EQ(OptionStore::valueText(true, ru), QStringLiteral("True"));
    EXPECT_EQ(OptionStore::valueText(false, ru), QStringLiteral("False"));
    EXPECT_EQ(OptionStore::valueText(QStringLiteral("текст"), ru), QStringLiteral("текст"));
}

TEST(OptionText, NumbersReadWithEitherSeparatorInAnyLocale)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"2,4", 2.4}, {"2.4", 2.4}, {" 2,41 ", 2.41}, {"3", 3}, {"-1,5", -1.5}, {"2.2E0", 2.2}};
    for (const QLocale& l : {LocaleGuard::russian(), LocaleGuard::english(), QLocale::c()})
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(OptionStore::numberFromText(QString::fromLatin1(c.text), l), c.value)
                << c.text << " in " << l.name().toStdString();
    // The locale's own grouped form still reads.
    EXPECT_DOUBLE_EQ(OptionStore::numberFromText(QStringLiteral("1,234.5"), LocaleGuard::english()), 1234.5);
    // Empty text, a word, two separators of either kind, or trailing letters throw ConversionError
    // rather than yielding a number.
    for (const char* bad : {"", "abc", "2,4,1", "2.4.1", "2,4x"})
        EXPECT_THROW(OptionStore::numberFromText(QString::fromLatin1(bad), LocaleGuard::russian()),
                     ConversionError)
            << bad;
}

TEST(OptionText, Booleans)
{
    EXPECT_TRUE(OptionStore::boolFromText(QStringLiteral("True")));
    EXPECT_TRUE(OptionStore::boolFromText(QStringLiteral("true")));
    EXPECT_FALSE(OptionStore::boolFromText(QStringLiteral("False")));
    // -1 reads as true and 0 as false, besides True or true and False; other words throw.
    EXPECT_TRUE(OptionStore::boolFromText(QStringLiteral("-1")));
    EXPECT_FALSE(OptionStore::boolFromText(QStringLiteral("0")));
    EXPECT_THROW(OptionStore::boolFromText(QStringLiteral("да")), ConversionError);
}

// Fixture: an administrator client on a fresh register, under a Russian default locale so that
// numbers are stored with a comma.
class OptionStoreServer : public ::testing::Test {
protected:
    test::RegisterTestServer server;
    std::unique_ptr<RegisterClient> client = server.adminClient();
    LocaleGuard locale{LocaleGuard::russian()};

    // All Options rows in ID order, or an empty list if the query fails.
    std::vector<Options> rows() { return client->RetrieveList<Options>(QStringLiteral("1 = 1 order by ID")).valueOr({}); }
    void addRow(qint64 mo, const QString& name, const QString& value)
    {
        Options o;
        o.setMO(int(mo));
        o.setName(name);
        o.setValue(value);
        // Add returns the new ID; anything not positive fails the test.
        ASSERT_GT(client->Add(o).valueOr(0), 0);
    }
};

// Each missing option is added with its default under the given MO. ReadRequiredVersion adds
// version as 2,2 under MO 0, so three rows exist afterwards, in the order they were asked for.
TEST_F(OptionStoreServer, MissingOptionsAreCreatedWithTheirDefault)
{
    OptionStore store(*client, 0);
    EXPECT_FLOAT_EQ(store.ReadRequiredVersion(), 2.2f);
    EXPECT_EQ(store.GetOption(QStringLiteral("CurrentYear"), 0, 0), QVariant(0));
    EXPECT_EQ(store.GetOption(QStringLiteral("Flag"), true, 9), QVariant(true));
    const auto all = rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name(), QStringLiteral("version"));
    EXPECT_EQ(all[0].value(), QStringLiteral("2,2"));
    EXPECT_EQ(all[0].mo(), 0);
    EXPECT_EQ(all[1].value(), QStringLiteral("0"));
    EXPECT_EQ(all[2].value(), QStringLiteral("True"));
    EXPECT_EQ(all[2].mo(), 9);

    // Read again: found, so nothing more is added; a boolean comes back as one.
    EXPECT_FLOAT_EQ(store.ReadRequiredVersion(), 2.2f);
    // A found row returns its stored value, not the default passed: the flag comes back true
    // although false is passed.
    EXPECT_EQ(store.GetOption(QStringLiteral("Flag"), false, 9), QVariant(true));
    // A found numeric option comes back as its stored text "0", not as the int default 5.
    EXPECT_EQ(store.GetOption(QStringLiteral("CurrentYear"), 5, 0), QVariant(QStringLiteral("0")));
    EXPECT_EQ(rows().size(), 3u);
}

// With mo 0 the lookup ignores MO, so it finds organisation 7's row. With mo 8 only that
// organisation's rows count, so CurrentYear is missing there and is added with the default 1 under
// MO 8.
TEST_F(OptionStoreServer, NameAloneFindsTheRowWhenMoIsZero)
{
    addRow(7, QStringLiteral("CurrentYear"), QStringLiteral("3"));
    addRow(8, QStringLiteral("Other"), QStringLiteral("x"));
    OptionStore noOrganisation(*client, 0);
    EXPECT_EQ(noOrganisation.GetMOOption(QStringLiteral("CurrentYear"), 0), QVariant(QStringLiteral("3")));

    // Organisation 8 has no CurrentYear of its own.
    OptionStore organisation(*client, 8);
    EXPECT_EQ(organisation.GetMOOption(QStringLiteral("CurrentYear"), 1), QVariant(1));

    // Written with mo 0, the row found by name alone gets MO 0.
    noOrganisation.SetMOOption(QStringLiteral("CurrentYear"), 4);
    const auto all = rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].mo(), 0);
    EXPECT_EQ(all[0].value(), QStringLiteral("4"));
    EXPECT_EQ(all[2].mo(), 8);
    EXPECT_EQ(all[2].value(), QStringLiteral("1"));

    organisation.SetOption(QStringLiteral("New"), 1.5, 8);
    // Under the Russian locale 1.5 is stored as 1,5.
    EXPECT_EQ(rows().back().value(), QStringLiteral("1,5"));
}

// Every SetOption overwrites the same single version row. A stored value that is not a number
// makes ReadRequiredVersion throw, and WriteDefaultVersion puts 2,2 back.
TEST_F(OptionStoreServer, RequiredVersionReadsEitherSeparator)
{
    struct Case {
        const char* stored;
        float expected;
    } cases[] = {{"2,4", 2.4f}, {"2.41", 2.41f}, {"3", 3.0f}};
    OptionStore store(*client, 0);
    for (const Case& c : cases) {
        store.SetOption(OptionStore::VersionName, QString::fromLatin1(c.stored), 0);
        EXPECT_FLOAT_EQ(store.ReadRequiredVersion(), c.expected) << c.stored;
    }
    EXPECT_EQ(rows().size(), 1u);
    store.SetOption(OptionStore::VersionName, QStringLiteral("new"), 0);
    EXPECT_THROW(store.ReadRequiredVersion(), ConversionError);

    store.WriteDefaultVersion();
    EXPECT_EQ(rows().front().value(), QStringLiteral("2,2"));
}

// An anonymous client's store falls back to 2.2, although 9,9 is stored, and its attempt to add a
// row is refused.
TEST_F(OptionStoreServer, WithoutASessionTheDefaultIsUsed)
{
    addRow(0, QStringLiteral("version"), QStringLiteral("9,9"));
    auto anonymous = server.client();
    OptionStore store(*anonymous, 0);
    EXPECT_FLOAT_EQ(store.ReadRequiredVersion(), 2.2f);
    EXPECT_EQ(rows().size(), 1u); // the refused add wrote nothing
}

} // namespace
} // namespace kantira
