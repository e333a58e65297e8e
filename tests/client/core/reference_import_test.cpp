/*
 * Tests ReferenceImport, which reads CSV files from a data folder and writes dictionary rows and
 * user accounts to the register. ParseDateCell is tested on its own for the short date format and
 * the two-digit year rule. The server tests run as administrator: they copy or write CSV files
 * into a temporary data folder, import them and read the stored rows back. They cover encodings
 * and line ends, updating rows found by their key columns, upper-cased storage, errors that name
 * the file and line while storing nothing of that file, and quote stripping.
 */
#include "client/core/import_error.h"
#include "client/core/reference_import.h"
#include "client/model/conversion_error.h"
#include "client/model/diagnose.h"
#include "client/model/ls.h"
#include "client/model/ls_doz.h"
#include "client/model/mo.h"
#include "client/model/naprav.h"
#include "client/model/podtv.h"
#include "client/model/user.h"
#include "common/date_value.h"
#include "common/protocol_crypto.h"
#include "locale_guard.h"
#include "../model/register_test_server.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kantira {
namespace {

using test::LocaleGuard;

// DateValue of the given calendar day, for comparing against parsed cells.
DateValue day(int y, int m, int d) { return DateValue::fromDate(QDate(y, m, d)); }

TEST(ParseDateCell, ShortDateFormatWithTheTwoDigitYearRule)
{
    // Two-digit years follow today's year. yy itself maps to this year, yy+1 to the same digits 99
    // years back, and yy+99 (that is, yy−1) to last year. So the window is the current year and
    // the 99 years before it.
    const int year = QDate::currentDate().year();
    const int yy = year % 100;
    const QLocale ru = LocaleGuard::russian();
    struct Case {
        QString text;
        DateValue expected;
    } cases[] = {
        {QString(), DateValue()},
        {QStringLiteral("01.03.2015"), day(2015, 3, 1)},
        {QStringLiteral("1.3.2015"), day(2015, 3, 1)},
        {QStringLiteral("01.03.2015 13:30"), DateValue(day(2015, 3, 1).days() + 13.5 / 24)},
        // two digits: the year with those digits within the last 99 years
        {QStringLiteral("05.06.%1").arg(yy, 2, 10, QLatin1Char('0')), day(year, 6, 5)},
        {QStringLiteral("05.06.%1").arg((yy + 1) % 100, 2, 10, QLatin1Char('0')), day(year - 99, 6, 5)},
        {QStringLiteral("05.06.%1").arg((yy + 99) % 100, 2, 10, QLatin1Char('0')), day(year - 1, 6, 5)},
    };
    // Compared as day counts, so a time of day shows as a fraction of a day: 13:30 adds 13.5/24 =
    // 0.5625.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ReferenceImport::ParseDateCell(c.text, ru).days(), c.expected.days()) << c.text.toStdString();

    // Under the English locale the short format puts the month first, so 3/1/2015 is the first of
    // March.
    EXPECT_DOUBLE_EQ(ReferenceImport::ParseDateCell(QStringLiteral("3/1/2015"), LocaleGuard::english()).days(),
                     day(2015, 3, 1).days());
    // An impossible day, a word, month 13 and hour 25 each throw ConversionError.
    for (const char* bad : {"31.02.2015", "завтра", "01.13.2015", "01.03.2015 25:00"})
        EXPECT_THROW(ReferenceImport::ParseDateCell(QString::fromUtf8(bad), ru), ConversionError) << bad;
}

class ReferenceImportServer : public ::testing::Test {
protected:
    // Accounts can only be written by an administrator's session.
    test::RegisterTestServer server{"Admin"};
    std::unique_ptr<RegisterClient> client = server.adminClient();
    LocaleGuard locale{LocaleGuard::russian()};
    QTemporaryDir dir;

    QString dataDir() const { return dir.path() + QLatin1Char('/'); }
    // A fresh importer for each call, bound to the admin client and to the data folder with its
    // trailing slash.
    ReferenceImport importer() { return ReferenceImport(*client, dataDir()); }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dataDir() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void copyFixtures()
    {
        // Every file of the shipped import fixtures is copied into the data folder under its own
        // name.
        const QDir fixtures(QStringLiteral(KANTIRA_TEST_DATA_DIR "/import"));
        for (const QString& f : fixtures.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixtures.filePath(f), dataDir() + f)) << f.toStdString();
    }
    template <class R>
    std::vector<R> all()
    {
        return client->RetrieveList<R>(QStringLiteral("1 = 1 order by ID")).valueOr({});
    }
    // Imports MO.csv into the MO table, matching existing rows on Name and leaving quotes as they
    // are.
    void importMO() { importer().ImportDictionary(tables::MO, QStringLiteral("MO.csv"), {QStringLiteral("Name")}, false, 100); }
};

TEST_F(ReferenceImportServer, EveryFileKindInItsEncodingAndLineEnds)
{
    copyFixtures();
    // The second run finds every dictionary row again and updates it; the
    // accounts, always added, are refused by the server as duplicates.
    importer().ImportAll();
    importer().ImportAll();

    // Counts equal the file's rows after both runs, so no dictionary row was added twice.
    const auto mo = all<MO>();
    ASSERT_EQ(mo.size(), 2u);
    EXPECT_EQ(mo[0].name(), QStringLiteral("ГБ №1"));
    EXPECT_EQ(mo[0].fullName(), QStringLiteral("ГОРОДСКАЯ БОЛЬНИЦА \"ПЕРВАЯ\"")); // quotes kept
    EXPECT_EQ(mo[0].dateB(), day(2015, 3, 1));
    EXPECT_TRUE(mo[1].dateB().isNull()); // day.month.year is not ISO text: no date
    EXPECT_TRUE(mo[1].dateE().isNull());

    const auto mkb = all<Diagnose>(); // windows-1251, CR LF
    ASSERT_EQ(mkb.size(), 2u);
    EXPECT_EQ(mkb[0].code(), QStringLiteral("C16.0"));
    EXPECT_EQ(mkb[1].desc(), QStringLiteral("СИГМОВИДНОЙ КИШКИ"));

    const auto ls = all<LS>(); // LF, dates in the short format
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0].name(), QStringLiteral("КАПЕЦИТАБИН"));
    EXPECT_EQ(ls[0].dateB(), day(2015, 3, 1));
    EXPECT_TRUE(ls[0].dateE().isNull());
    EXPECT_EQ(ls[1].dateB(), day(2018, 6, 15));
    EXPECT_EQ(ls[1].dateE(), day(2030, 12, 31));

    // Doses are matched on form and dose together: two doses of one form,
    // and one dose of two forms, stay apart.
    const auto doz = all<LSDoz>();
    ASSERT_EQ(doz.size(), 3u);
    EXPECT_EQ(doz[0].doz(), QStringLiteral("500 МГ"));
    EXPECT_EQ(doz[1].form(), QStringLiteral("ТАБ."));
    EXPECT_EQ(doz[1].doz(), QStringLiteral("150 МГ"));
    EXPECT_EQ(doz[2].form(), QStringLiteral("КАПС.")); // the same dose in another form
    EXPECT_EQ(doz[2].doz(), QStringLiteral("150 МГ"));

    const auto podtv = all<Podtv>(); // UTF-16LE
    ASSERT_EQ(podtv.size(), 2u);
    EXPECT_EQ(podtv[1].name(), QStringLiteral("ЦИТОЛОГИЧЕСКИ"));
    const auto naprav = all<Naprav>(); // UTF-16BE, CR
    ASSERT_EQ(naprav.size(), 2u);
    EXPECT_EQ(naprav[0].name(), QStringLiteral("ГБУЗ \"ОНКОДИСПАНСЕР\""));

    const auto users = all<User>();
    ASSERT_EQ(users.size(), 4u); // Admin, the service account, then the file's two
    const User& prov = users[2];
    EXPECT_EQ(prov.logonName(), QStringLiteral("PROV1"));
    EXPECT_EQ(prov.displayName(), QStringLiteral("Провизор Первый")); // not upper-cased
    EXPECT_EQ(prov.passwordHashHexa(),
              QString::fromStdString(protocol::passwordHashHexa("secret1"))); // only the hash
    EXPECT_EQ(prov.groupRights(), 3);
    EXPECT_EQ(prov.mo(), 5);
    EXPECT_EQ(prov.accountRole(), UserRole::Provizor);
    EXPECT_EQ(prov.dateB(), day(2014, 1, 1));
    EXPECT_TRUE(prov.dateE().isNull());
    // A fresh client logging in with the plain password proves that the stored hash is the right
    // one.
    auto login = server.client();
    EXPECT_TRUE(login->SetUser(QStringLiteral("PROV1"), QStringLiteral("secret1")));
}

// The first file ends lines with CR LF; the second uses LF and has a blank line. Lower-case names
// find the upper-cased rows stored by the first run, while two rows with the same new name in one
// file are both added.
TEST_F(ReferenceImportServer, ReimportUpdatesAndDuplicatesInANewFileAreBothAdded)
{
    write(QStringLiteral("MO.csv"), "\xEF\xBB\xBFName;FullName;Address;Region;Login;TFOMSCode;DateB;DateE\r\n"
                                    "гб №1;первая;;;;;;\r\n"
                                    "гб №2;вторая;;;;;;\r\n");
    importMO();
    write(QStringLiteral("MO.csv"), "\xEF\xBB\xBFName;FullName;Address;Region;Login;TFOMSCode;DateB;DateE\n"
                                    "гб №1;первая снова;;;;;2020-01-01;\n"
                                    "\n"
                                    "новая;x;;;;;;\n"
                                    "новая;y;;;;;;\n");
    importMO();
    const auto mo = all<MO>();
    // The server compares text ignoring case, so the lower-case names find
    // the rows stored upper-cased.
    ASSERT_EQ(mo.size(), 4u);
    // The updated row keeps its ID and gets the upper-cased text and the ISO DateB of the second
    // file.
    EXPECT_EQ(mo[0].fullName(), QStringLiteral("ПЕРВАЯ СНОВА"));
    EXPECT_EQ(mo[0].dateB(), day(2020, 1, 1));
    EXPECT_EQ(mo[1].fullName(), QStringLiteral("ВТОРАЯ"));
    EXPECT_EQ(mo[2].name(), QStringLiteral("НОВАЯ"));
    // The second duplicate keeps its own FullName, upper-cased.
    EXPECT_EQ(mo[3].fullName(), QStringLiteral("Y"));

    // A header alone sends an empty batch and changes nothing.
    write(QStringLiteral("MO.csv"), "Name;FullName;Address;Region;Login;TFOMSCode;DateB;DateE\r\n");
    importMO();
    EXPECT_EQ(all<MO>().size(), 4u);
}

TEST_F(ReferenceImportServer, ErrorsNameFileAndLineAndSendNothingOfTheFile)
{
    struct Case {
        const char* file;
        QByteArray content;
        const char* message; // part of the error text
    } cases[] = {
        {"MO.csv", "h\r\nгб;a;b;c;d;e;;\r\nкороткая;a;b\r\n", "Файл MO.csv, строка 3"},
        {"ls.csv", "h\nКапецитабин;таб.;01.03.2015;\nИматиниб;капс.;31.02.2015;\n", "Файл ls.csv, строка 3"},
        {"logins.csv", "h\nA;B;C;3;пять;4\n", "Файл logins.csv, строка 2"},
        {"logins.csv", "h\nA;B;C;3;5\n", "Файл logins.csv, строка 2"},
        {"podtv.csv", QByteArray(), "podtv.csv"}, // missing
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.file);
        // Removed first so that the missing-file case really has no file and no case sees an
        // earlier case's content.
        QFile::remove(dataDir() + name);
        if (!c.content.isEmpty())
            write(name, c.content);
        try {
            ReferenceImport imp = importer();
            if (name == QLatin1String("logins.csv"))
                imp.ImportAccounts(name);
            else if (name == QLatin1String("ls.csv"))
                imp.ImportDictionary(tables::LS, name, {QStringLiteral("Name")}, false, 100);
            else if (name == QLatin1String("MO.csv"))
                importMO();
            else
                imp.ImportDictionary(tables::Podtv, name, {QStringLiteral("Name")}, false, 100);
            // Reached only if the import returned without throwing.
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const ImportError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    // Even the valid line before a bad one was not stored: nothing of a failed file reaches the
    // register.
    EXPECT_TRUE(all<MO>().empty());
    EXPECT_TRUE(all<LS>().empty());
    // Only Admin and the service account, present from the start, remain.
    EXPECT_EQ(all<User>().size(), 2u);
}

// With the strip flag set, the enclosing quotes go and each doubled quote becomes one, before the
// text is upper-cased.
TEST_F(ReferenceImportServer, StripQuotesWhenAsked)
{
    write(QStringLiteral("podtv.csv"), "\xEF\xBB\xBFName\n\"Сказал \"\"да\"\"\"\n");
    importer().ImportDictionary(tables::Podtv, QStringLiteral("podtv.csv"), {QStringLiteral("Name")}, true, 100);
    const auto rows = all<Podtv>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name(), QStringLiteral("СКАЗАЛ \"ДА\""));
}

} // namespace
} // namespace kantira
