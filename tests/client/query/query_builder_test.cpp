/*
 * Covers the text helpers that the list and search queries are built from: the year condition over
 * the packed Created value, the list of reporting years, WHERE and AND joining, the sort-order
 * toggle, word prefix conditions and date equality conditions. Most cases compare exact strings,
 * because doubled blanks and the :( ): parameter markers are part of the output. ListQueryAssembly
 * rebuilds the list query from these pieces to show the order they are combined in. The last test
 * runs date conditions on an in-memory register database.
 */
#include "client/query/query_builder.h"

#include "client/query/case_filters.h"
#include "common/date_value.h"
#include "register_database.h"

#include <gtest/gtest.h>

#include <QString>

namespace kantira::query {
namespace {

const QString kAll = QString::fromUtf16(kAllYears);
// The text ends with a blank after "dp.id", which is why assembled queries contain "dp.id  WHERE".
const QString kListSelect = QStringLiteral(
    "select r.id, ss, Fam, Im, Ot, Sex, Dr, r.Region, Locality, DateMO, DateXEB, dp.Code as "
    "DSPred, MO.Name as MOName, r.mo, MOCreator, DateLSLastNazn, DateLSLastVipis, status  FROM "
    "Recs r INNER JOIN MO on r.MO = MO.ID INNER JOIN Diagnose dp on r.DSPred = dp.id ");

TEST(QueryBuilder, YearConditions)
{
    // The condition shifts the packed value right and masks it, then compares the result with the
    // year as given. The text, including the double blank before "=", must match exactly.
    EXPECT_EQ(TimeLogYearEquals(QStringLiteral("r.Created"), QStringLiteral("2018")),
              QStringLiteral("r.Created >> 6+6+5+5+4 & 4095  = 2018"));

    struct Case {
        QString base, year, expected;
    };
    // The all-years entry leaves the base untouched. An empty base gets the bare year condition,
    // and a non-empty base gets it after " AND ".
    const Case cases[] = {
        {QString(), kAll, QString()},
        {QStringLiteral("status = 1"), kAll, QStringLiteral("status = 1")},
        {QString(), QStringLiteral("2018"), QStringLiteral("r.Created >> 6+6+5+5+4 & 4095  = 2018")},
        {QStringLiteral("status = 1"), QStringLiteral("2017"),
         QStringLiteral("status = 1 AND r.Created >> 6+6+5+5+4 & 4095  = 2017")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddYearCondition(c.base, c.year), c.expected) << c.base.toStdString();
}

TEST(QueryBuilder, ReportingYearsRunToTheCurrentYearKeepingStoredPositions)
{
    const struct {
        int currentYear;
        int count;
        QString last;
    } cases[] = {{2026, 13, QStringLiteral("2026")}, {2019, 6, QStringLiteral("2019")},
                 {2018, 5, QStringLiteral("2018")}, {2000, 5, QStringLiteral("2018")}};
    for (const auto& c : cases) {
        const QStringList years = ReportingYears(c.currentYear);
        ASSERT_EQ(years.size(), c.count) << c.currentYear;
        EXPECT_EQ(years.last(), c.last) << c.currentYear;
        // The positions sites have stored: 0 "Все года", 1 "2015" … 4 "2018".
        EXPECT_EQ(years.mid(0, 5), (QStringList{kAll, QStringLiteral("2015"), QStringLiteral("2016"),
                                                QStringLiteral("2017"), QStringLiteral("2018")}));
        // Entry i holds year 2014 + i, so index 4 is 2018, and a stored index keeps meaning the
        // same year as later years are added.
        for (int i = 1; i < years.size(); ++i)
            EXPECT_EQ(years[i].toInt(), 2014 + i) << c.currentYear;
    }
}

TEST(QueryBuilder, WhereClauseTrimsOnlyForTheEmptinessTest)
{
    EXPECT_EQ(WhereClause(QString()), QString());
    EXPECT_EQ(WhereClause(QStringLiteral("  \t\r\n")), QString());
    // An all-years condition is empty, so no WHERE is produced at all.
    EXPECT_EQ(WhereClause(AddYearCondition(QString(), kAll)), QString());
    // Only the emptiness test trims; the content is kept verbatim, so a leading blank shows up as
    // a double blank after WHERE.
    EXPECT_EQ(WhereClause(QStringLiteral(" status = 1")), QStringLiteral(" WHERE  status = 1"));
    EXPECT_EQ(WhereClause(QStringLiteral("status = 1 ")), QStringLiteral(" WHERE status = 1 "));
    // A no-break space is above code 32, so it is content.
    EXPECT_EQ(WhereClause(QString(QChar(0xA0))), QStringLiteral(" WHERE ") + QChar(0xA0));
}

TEST(QueryBuilder, AppendConditionLooksForWhereAnywhere)
{
    struct Case {
        const char* sql;
        const char* condition;
        const char* expected;
    };
    // An empty condition returns the query as it is, but a lone blank is not trimmed and still
    // adds WHERE. The search for an existing WHERE ignores case.
    const Case cases[] = {
        {"select id from Recs r", "", "select id from Recs r"},
        {"select id from Recs r WHERE a = 1", "", "select id from Recs r WHERE a = 1"},
        {"select id from Recs r", " ", "select id from Recs r WHERE  "},
        {"select id from Recs r", "a = 1", "select id from Recs r WHERE a = 1"},
        {"select id from Recs r WHERE a = 1", "b = 2", "select id from Recs r WHERE a = 1 AND b = 2"},
        {"select id from Recs r wHeRe a = 1", "b = 2", "select id from Recs r wHeRe a = 1 AND b = 2"},
        // Any occurrence of the letters counts, also inside a name.
        {"select nowhere from T", "b = 2", "select nowhere from T AND b = 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendCondition(QString::fromUtf8(c.sql), QString::fromUtf8(c.condition)),
                  QString::fromUtf8(c.expected))
            << c.sql << " + " << c.condition;
}

TEST(QueryBuilder, ToggleOrderAlternates)
{
    const QString tmpl = QString::fromUtf16(kListOrderTemplate);
    // Each question mark in the template is replaced by ASC or DESC. Only an exact " ASC" in the
    // current order counts as ascending and toggles to DESC. Anything else, including a lower-case
    // "asc", gives ASC.
    const QString asc = ToggleOrder(QString(), tmpl);
    EXPECT_EQ(asc, QStringLiteral(" ORDER BY r.id ASC"));
    const QString desc = ToggleOrder(asc, tmpl);
    EXPECT_EQ(desc, QStringLiteral(" ORDER BY r.id DESC"));
    EXPECT_EQ(ToggleOrder(desc, tmpl), asc);
    EXPECT_EQ(ToggleOrder(QStringLiteral(" ORDER BY r.id asc"), tmpl), asc);
    EXPECT_EQ(ToggleOrder(QStringLiteral("ASC"), tmpl), asc); // no leading blank
    EXPECT_EQ(ToggleOrder(QStringLiteral(" ASC"), QStringLiteral("? and ?")),
              QStringLiteral("DESC and DESC"));
}

TEST(QueryBuilder, WordsCondition)
{
    const QStringList fio{QStringLiteral("fam"), QStringLiteral("im"), QStringLiteral("ot")};
    struct Case {
        QString text;
        QStringList fields;
        QString expected;
    };
    // Words are split on single blanks and paired with the fields in order. Two blanks make an
    // empty word, which matches with '%' alone; a single trailing blank adds no word. Words beyond
    // the fields are dropped, as Г is with three fields, and single quotes are doubled inside the
    // literal.
    const Case cases[] = {
        {QStringLiteral("ИВ ИВ И"), fio,
         QStringLiteral("fam like :('ИВ%'): AND im like :('ИВ%'): AND ot like :('И%'):")},
        {QStringLiteral("ИВ  ИВ"), fio,
         QStringLiteral("fam like :('ИВ%'): AND im like :('%'): AND ot like :('ИВ%'):")},
        {QStringLiteral(" ИВ"), fio, QStringLiteral("fam like :('%'): AND im like :('ИВ%'):")},
        {QStringLiteral("ИВ "), fio, QStringLiteral("fam like :('ИВ%'):")},
        {QStringLiteral("А Б В Г"), fio,
         QStringLiteral("fam like :('А%'): AND im like :('Б%'): AND ot like :('В%'):")},
        {QStringLiteral("123 456"), {QStringLiteral("ss")}, QStringLiteral("ss like :('123%'):")},
        {QStringLiteral("Д'АРК"), fio, QStringLiteral("fam like :('Д''АРК%'):")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordsCondition(c.text, c.fields), c.expected) << c.text.toStdString();
    EXPECT_EQ(LikePrefixCondition(QStringLiteral("fam"), QStringLiteral("ИВ")),
              QStringLiteral("fam like :('ИВ%'):"));
}

TEST(QueryBuilder, ListQueryAssembly)
{
    const QString order = ToggleOrder(QString(), QString::fromUtf16(kListOrderTemplate));
    const auto listQuery = [&](const QString& year, int filter) {
        // These are the same steps in the same order: the year WHERE first, then the filter
        // appended with AND or WHERE, then the order clause.
        QString sql = kListSelect + WhereClause(AddYearCondition(QString(), year));
        return AddFilterCondition(sql, filter) + order;
    };
    EXPECT_EQ(listQuery(QStringLiteral("2018"), 4),
              kListSelect + QStringLiteral(" WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 AND "
                                           "status = 1 ORDER BY r.id ASC"));
    EXPECT_TRUE(listQuery(QStringLiteral("2018"), 4)
                    .endsWith(QStringLiteral(
                        "dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 AND status = 1 ORDER BY r.id ASC")));
    EXPECT_TRUE(listQuery(kAll, 0).endsWith(QStringLiteral("dp.id  ORDER BY r.id ASC")));

    // The search: words first, then the year, each appended to the text so far.
    const QString search = AppendCondition(
        AppendCondition(QStringLiteral("select id  FROM Recs r "),
                        WordsCondition(QStringLiteral("ИВ"), {QStringLiteral("fam")})),
        AddYearCondition(QString(), QStringLiteral("2018")));
    EXPECT_EQ(search, QStringLiteral("select id  FROM Recs r  WHERE fam like :('ИВ%'): AND "
                                     "r.Created >> 6+6+5+5+4 & 4095  = 2018"));
}

TEST(QueryBuilder, DateConditionTexts)
{
    // 2018-03-05 and 2018-03-05 14:07:30.250
    const DateValue day(43164);
    // The time is added as a fraction of a day: 14:07:30.25 is 50850.25 seconds, and 50850.25 /
    // 86400 ≈ 0.58854.
    const DateValue withTime(day.days() + (14 * 3600 + 7 * 60 + 30.25) / 86400.0);
    // A date is written as a full ISO timestamp with milliseconds and Z, and both sides go through
    // julianday, so stored values with or without a time compare as instants. An empty DateValue
    // instead compares the raw column with ''.
    EXPECT_EQ(DateCondition(QStringLiteral("DateNazn"), day),
              QStringLiteral(" AND julianday(DateNazn) = julianday(:('2018-03-05T00:00:00.000Z'):) "));
    EXPECT_EQ(DateCondition(QStringLiteral("DateNazn"), withTime),
              QStringLiteral(" AND julianday(DateNazn) = julianday(:('2018-03-05T14:07:30.250Z'):) "));
    EXPECT_EQ(DateCondition(QStringLiteral("DateOkon"), DateValue()), QStringLiteral(" AND DateOkon = '' "));
}

TEST(QueryBuilder, DateConditionFindsStoredDates)
{
    // Dates as the server stores them: ISO with or without a time, "" for none.
    test::RegisterDatabase db;
    // Row 1's date-only value equals the midnight timestamp through julianday. Row 4 holds the
    // empty strings that the empty condition looks for.
    db.exec("INSERT INTO RecsLS (ID, Source, Dest, DateNazn, DateOkon) VALUES "
            "(1, 1, 2, '2018-03-05', ''), (2, 1, 2, '2018-03-05T14:07:30', '2018-04-01'), "
            "(3, 1, 2, '2018-03-06', ''), (4, 1, 2, '', '')");
    const auto find = [&](const char* nazn, const char* okon) {
        // An empty string parses to an empty DateValue, which DateCondition turns into an equality
        // with ''.
        const DateValue dateNazn = DateValue::fromIso(nazn).value();
        const DateValue dateOkon = DateValue::fromIso(okon).value();
        return db.ids(QStringLiteral("SELECT ID FROM RecsLS WHERE Source=:(1): AND Dest=:(2):") +
                      DateCondition(QStringLiteral("DateNazn"), dateNazn) +
                      DateCondition(QStringLiteral("DateOkon"), dateOkon));
    };
    using Ids = std::vector<std::int64_t>;
    EXPECT_EQ(find("2018-03-05", ""), Ids{1});
    EXPECT_EQ(find("2018-03-05T14:07:30", "2018-04-01"), Ids{2});
    EXPECT_EQ(find("2018-03-06", ""), Ids{3});
    EXPECT_EQ(find("", ""), Ids{4});
    // One second later than row 2's stored time matches nothing, so the julianday equality is
    // exact rather than by day.
    EXPECT_EQ(find("2018-03-05T14:07:31", "2018-04-01"), Ids{});
}

} // namespace
} // namespace kantira::query
