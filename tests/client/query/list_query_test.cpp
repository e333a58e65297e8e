/*
 * Pins the text of the case-list and search queries and runs both on an in-memory register
 * database. ListQuery is a fixed select with two inner joins, an optional WHERE built from the
 * year and filter conditions, and the order clause. SearchQuery selects only ids from Recs and
 * matches the typed words against the name fields or the SNILS. The database test shows what the
 * texts alone cannot: which rows the joins drop and which rows the year keeps.
 */
#include "client/query/list_query.h"

#include "client/query/query_builder.h"
#include "common/packed_time.h"
#include "register_database.h"

#include <gtest/gtest.h>

namespace kantira::query {
namespace {

using Ids = std::vector<std::int64_t>;

TEST(ListQuery, TextsForYearsAndFilters)
{
    // The one place the whole text is pinned: servers in the field answer it.
    EXPECT_EQ(ListQuery(QString::fromUtf16(kAllYears), 0, ListOrder()),
              QStringLiteral("select r.id, ss, Fam, Im, Ot, Sex, Dr, r.Region, Locality, DateMO, DateXEB, "
                             "dp.Code as DSPred, MO.Name as MOName, r.mo, MOCreator, DateLSLastNazn, "
                             "DateLSLastVipis, status  FROM Recs r INNER JOIN MO on r.MO = MO.ID INNER JOIN "
                             "Diagnose dp on r.DSPred = dp.id  ORDER BY r.id ASC"));
    struct Case {
        const char16_t* year;
        int filter;
        const char16_t* tail;
    };
    // The double blank before WHERE comes from the select text ending in a blank and the WHERE
    // clause starting with one. "Все года" adds no year condition, and filter -1, like 0, adds no
    // filter condition.
    const Case cases[] = {
        {u"2018", 4, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 AND status = 1 ORDER BY r.id ASC"},
        {u"Все года", 4, u"dp.id  WHERE status = 1 ORDER BY r.id ASC"},
        {u"2016", 0, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2016 ORDER BY r.id ASC"},
        {u"2015", 9, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2015 AND Date(DateLSLastVipis) is not Null ORDER BY r.id ASC"},
        {u"Все года", -1, u"dp.id  ORDER BY r.id ASC"},
    };
    for (const Case& c : cases) {
        const QString sql = ListQuery(QString::fromUtf16(c.year), c.filter, ListOrder());
        EXPECT_TRUE(sql.startsWith(ListSelectText())) << sql.toStdString();
        EXPECT_TRUE(sql.endsWith(QString::fromUtf16(c.tail))) << sql.toStdString();
    }
}

TEST(SearchQuery, NamesOrSnilsWithinTheYear)
{
    struct Case {
        const char16_t* text;
        const char16_t* year;
        const char16_t* sql;
    };
    // Words go to fam, im and ot in turn, each as a prefix LIKE on a bound text parameter. The
    // year condition comes after the words, joined with AND.
    const Case cases[] = {
        {u"ИВ ИВ И", u"2018",
         u"select id  FROM Recs r  WHERE fam like :('ИВ%'): AND im like :('ИВ%'): AND ot like :('И%'): "
         u"AND r.Created >> 6+6+5+5+4 & 4095  = 2018"},
        {u"ПЕТ", u"Все года", u"select id  FROM Recs r  WHERE fam like :('ПЕТ%'):"},
        // A digit anywhere: the SNILS by the first word only.
        {u"123 456", u"Все года", u"select id  FROM Recs r  WHERE ss like :('123%'):"},
        {u"ИВ 4", u"2017", u"select id  FROM Recs r  WHERE ss like :('ИВ%'): AND r.Created >> 6+6+5+5+4 & 4095  = 2017"},
        // Blank text: nothing to search.
        {u"", u"2018", u""},
        {u" \t ", u"2018", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchQuery(QString::fromUtf16(c.text), QString::fromUtf16(c.year)), QString::fromUtf16(c.sql))
            << QString::fromUtf16(c.text).toStdString();
}

// Both queries run on the register's tables: the joins drop cases without a
// known MO or diagnosis, the search finds within the year.
TEST(ListQueryOnDatabase, ListAndSearchRun)
{
    test::RegisterDatabase db;
    db.exec("INSERT INTO MO (ID, Name) VALUES (1, 'ГБУЗ')");
    db.exec("INSERT INTO Diagnose (ID, Code) VALUES (1, 'C16.0')");
    const std::string in2018 = std::to_string(packTime({2018, 6, 1, 12, 0, 0}));
    const std::string in2017 = std::to_string(packTime({2017, 12, 31, 23, 59, 59}));
    // Row 3 has DSPred 0 and row 4 has MO 2, and neither exists. The list's inner joins drop both
    // rows, while the search, which has no joins, can still find row 3.
    db.exec("INSERT INTO Recs (ID, MO, DSPred, Created, Fam, Im, Ot, SS, Status) VALUES "
            "(1, 1, 1, " + in2017 + ", 'ИВАНОВ', 'ИВАН', 'ИВАНОВИЧ', '123-456-789 01', 0),"
            "(2, 1, 1, " + in2018 + ", 'ИВАНЦОВ', 'ИВАН', 'ПЕТРОВИЧ', '222-333-444 55', 1),"
            "(3, 1, 0, " + in2018 + ", 'ИВАНОВА', 'ИВАННА', 'И', '333-444-555 66', 0),"
            "(4, 2, 1, " + in2018 + ", 'ПЕТРОВ', 'ПЁТР', '', '444-555-666 77', 0)");

    const QString all = QString::fromUtf16(kAllYears);
    EXPECT_EQ(db.ids(ListQuery(all, 0, ListOrder())), (Ids{1, 2}));
    // Row 1 was created in 2017, so 2018 keeps only row 2.
    EXPECT_EQ(db.ids(ListQuery(QStringLiteral("2018"), 0, ListOrder())), Ids{2});
    EXPECT_EQ(db.ids(ListQuery(all, 4, ListOrder())), Ids{2});

    // Rows 1 and 3 match all three prefixes; row 2 fails because its patronymic ПЕТРОВИЧ does not
    // start with И.
    EXPECT_EQ(db.ids(SearchQuery(QStringLiteral("ИВ ИВ И"), all)), (Ids{1, 3}));
    EXPECT_EQ(db.ids(SearchQuery(QStringLiteral("ИВ ИВ"), QStringLiteral("2018"))), (Ids{2, 3}));
    // The digits switch the search to SNILS, and '333-4%' matches only row 3's number.
    EXPECT_EQ(db.ids(SearchQuery(QStringLiteral("333-4"), all)), Ids{3});
    // Row 4, the only ПЕТРОВ, was created in 2018, so the 2017 search finds nothing.
    EXPECT_EQ(db.ids(SearchQuery(QStringLiteral("ПЕТРОВ"), QStringLiteral("2017"))), Ids{});
}

} // namespace
} // namespace kantira::query
