/*
 * Tests the case-list filters: the names shown to the user, the SQL condition behind each index,
 * and how a condition is appended to a query. Every filter is then run through ListQuery on an
 * in-memory register database seeded with eight cases, so each filter's expected ids are checked
 * against real SQL. The fixture builds rows with SQLite date expressions, so whether a case counts
 * as recent depends on the database clock at run time.
 */
#include "client/query/case_filters.h"

#include "client/query/list_query.h"
#include "client/query/query_builder.h"
#include "common/packed_time.h"
#include "register_database.h"

#include <gtest/gtest.h>

#include <string>

namespace kantira::query {
namespace {

using Ids = std::vector<std::int64_t>;

TEST(CaseFilters, ItemsAndTexts)
{
    const QStringList items = FilterItems();
    // Index 0 is the unfiltered list, so AddFilterCondition leaves the text unchanged for it and
    // for any index outside 1 to 10, as the loop below checks with 0, -1, 11 and 100.
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items.first(), QStringLiteral("Все льготники"));
    EXPECT_EQ(items.at(6), QStringLiteral("Не явившиеся в ООД в связи с отказом/смертью"));
    EXPECT_EQ(FilterCondition(2),
              QStringLiteral("Date(DateXEB) is null AND Date(DateMO, '+30 day') >= date('now')  AND "
                             "(status is null or not status in (1, 2))"));

    const QString plain = QStringLiteral("select id from Recs r");
    const QString filtered = QStringLiteral("select id from Recs r WHERE r.mo = 3");
    // A query without WHERE gets one; a query that already has one gets the condition joined with
    // AND.
    EXPECT_EQ(AddFilterCondition(plain, 4), plain + QStringLiteral(" WHERE status = 1"));
    EXPECT_EQ(AddFilterCondition(filtered, 4), filtered + QStringLiteral(" AND status = 1"));
    for (int index : {0, -1, 11, 100})
        EXPECT_EQ(AddFilterCondition(filtered, index), filtered) << index;
}

// Cases set up relative to the database's own clock, so the 30-day boundary
// is the one date('now') sees. Empty dates are "", as the server stores them.
class CaseFiltersOnDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.exec("INSERT INTO MO (ID, Name) VALUES (1, 'ГБУЗ')");
        db.exec("INSERT INTO Diagnose (ID, Code) VALUES (1, 'C16.0')");
        const std::string in2018 = std::to_string(packTime({2018, 6, 1, 12, 0, 0}));
        const std::string in2017 = std::to_string(packTime({2017, 12, 31, 23, 59, 59}));
        struct Row {
            int id;
            const char* dateMO;
            const char* dateXEB;
            const char* status;
            const char* lastNazn;
            const char* lastVipis;
            const std::string& created;
        };
        // Each value is spliced in as SQL text, so quoted strings are literals and date('now',
        // ...) is evaluated at insert time. Tracing filter 2: row 1's DateMO plus 30 days is
        // today, which passes ">= date('now')"; its empty DateXEB makes Date() null, and its NULL
        // status passes. Row 2 is one day too old. Row 6's empty DateMO makes the comparison null,
        // so it drops out.
        const Row rows[] = {
            {1, "date('now', '-30 day')", "''", "NULL", "'2018-03-05'", "''", in2018},
            {2, "date('now', '-31 day')", "''", "NULL", "''", "'2018-03-06T10:00:00'", in2018},
            {3, "date('now', '-30 day')", "''", "1", "''", "''", in2018},
            {4, "date('now', '-31 day')", "''", "2", "''", "''", in2018},
            {5, "date('now', '-10 day')", "date('now', '-5 day')", "0", "''", "''", in2018},
            {6, "''", "''", "NULL", "''", "''", in2018},
            {7, "date('now', '-40 day')", "'2018-03-05'", "1", "''", "''", in2018},
            {8, "date('now')", "''", "0", "''", "''", in2017},
        };
        for (const Row& r : rows) {
            // Every row uses MO 1 and diagnosis 1, so the list query's inner joins keep all eight
            // cases.
            db.exec("INSERT INTO Recs (ID, MO, DSPred, Created, DateMO, DateXEB, Status, "
                    "DateLSLastNazn, DateLSLastVipis) VALUES (" +
                    std::to_string(r.id) + ", 1, 1, " + r.created + ", " + r.dateMO + ", " +
                    r.dateXEB + ", " + r.status + ", " + r.lastNazn + ", " + r.lastVipis + ")");
        }
    }

    Ids listIds(const QString& year, int filter)
    {
        // ListOrder() sorts by r.id ascending, which is why every expected vector below is in
        // ascending order.
        return db.ids(ListQuery(year, filter, ListOrder()));
    }

    test::RegisterDatabase db;
};

TEST_F(CaseFiltersOnDatabase, EachFilterSelectsItsCases)
{
    const QString all = QString::fromUtf16(kAllYears);
    const Ids expected[kFilterCount] = {
        {1, 2, 3, 4, 5, 6, 7, 8}, // all
        {5, 7},                   // attended
        {1, 8},                   // not attended, referred at most 30 days ago
        {2},                      // not attended, older
        {3, 7},                   // refused
        {4},                      // died
        {3, 4},                   // not attended because refused or died
        {1},                      // prescribed
        {2, 3, 4, 5, 6, 7, 8},    // not prescribed
        {2},                      // dispensed
        {1, 3, 4, 5, 6, 7, 8},    // not dispensed
    };
    for (int index = 0; index < kFilterCount; ++index)
        EXPECT_EQ(listIds(all, index), expected[index]) << "filter " << index;
}

TEST_F(CaseFiltersOnDatabase, YearAndFilterTogether)
{
    // Only Created decides the year: row 8, created in 2017, drops out of 2018 even though its
    // DateMO is today.
    EXPECT_EQ(listIds(QStringLiteral("2018"), 2), Ids{1});
    EXPECT_EQ(listIds(QStringLiteral("2017"), 2), Ids{8});
    EXPECT_EQ(listIds(QStringLiteral("2017"), 0), Ids{8});
    // No row was created in 2019, so the year alone empties the list.
    EXPECT_EQ(listIds(QStringLiteral("2019"), 0), Ids{});
}

} // namespace
} // namespace kantira::query
