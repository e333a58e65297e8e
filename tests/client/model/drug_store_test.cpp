// The drug records of a case and its summary dates against a real register
// server. The summary dates are checked with the server's own SQL over the
// stored rows, not with the client's arithmetic.
#include "client/model/drug_store.h"
#include "client/model/ls.h"
#include "client/model/recs.h"
#include "common/date_value.h"
#include "register_test_server.h"

#include <gtest/gtest.h>

#include <random>

namespace kantira {
namespace {

// Builds a DateValue from a calendar date.
DateValue day(int y, int m, int d) { return DateValue::fromDate(QDate(y, m, d)); }

// A list as the store or the client gives it.
template <class Table>
QString cell(const Table& t, int row, int col)
{
    if (!t || t->rowCount() < row)
        return QStringLiteral("<none>");
    // The cell text comes as UTF-8 without a terminator, so it is converted with its explicit
    // size.
    const std::string_view s = t->text(row, col);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Members initialise in declaration order, so client must come before store and before the members
// that call addDrug and insertCase. Each test starts with two drugs and one case.
class DrugRecords : public ::testing::Test {
protected:
    test::RegisterTestServer server;
    std::unique_ptr<RegisterClient> client = server.adminClient();
    DrugStore store{[this] { return client.get(); }};
    qint64 drugA = addDrug(QStringLiteral("АНАСТРОЗОЛ"));
    qint64 drugB = addDrug(QStringLiteral("ТАМОКСИФЕН"));
    qint64 caseId = insertCase();

    qint64 addDrug(const QString& name)
    {
        LS ls;
        ls.setName(name);
        const qint64 id = client->Add(ls).valueOr(0);
        EXPECT_GT(id, 0);
        return id;
    }
    qint64 insertCase()
    {
        Recs r;
        r.setFam(QStringLiteral("ПЕТРОВА"));
        const qint64 id = client->Add(r).valueOr(0);
        EXPECT_GT(id, 0);
        return id;
    }
    // A prescription with no end date, a count of one and a fixed dose unless told otherwise.
    RecsLS prescription(DateValue nazn, DateValue okon = {}, int count = 1)
    {
        RecsLS r;
        r.setDateNazn(nazn);
        r.setDateOkon(okon);
        r.setCount(count);
        r.setDoz(QStringLiteral("1 МГ"));
        return r;
    }
    // Records go through the store, not the client, because the store must keep the case's summary
    // dates up to date on every change.
    qint64 add(qint64 drug, RecsLS r)
    {
        const qint64 id = store.addRecord(caseId, drug, r).valueOr(0);
        EXPECT_GT(id, 0);
        return id;
    }
    // The case's two summary dates and the latest stored dates, each as the
    // server's Date() text ("" for none).
    std::pair<QString, QString> caseDates()
    {
        // Date() and ifnull turn a null or missing summary into "" so it can be compared as text.
        const auto t = client->ExecuteList(
            QStringLiteral("select ifnull(Date(DateLSLastNazn),''), ifnull(Date(DateLSLastVipis),'') from Recs "
                           "where ID = %1")
                .arg(caseId));
        return {cell(t, 1, 0), cell(t, 1, 1)};
    }
    std::pair<QString, QString> storedLatest()
    {
        // The reference values, computed by the server. The prescription date is the latest
        // DateNazn among records whose dispensing date gives a null Date(). The dispensing date is
        // the latest DateVipis of the case.
        const auto t = client->ExecuteList(
            QStringLiteral("select ifnull((select max(Date(DateNazn)) from RecsLS where Source = %1 and "
                           "Date(DateVipis) is Null),''), ifnull((select max(Date(DateVipis)) from RecsLS where "
                           "Source = %1),'')")
                .arg(caseId));
        return {cell(t, 1, 0), cell(t, 1, 1)};
    }
};

TEST_F(DrugRecords, ListsSplitPrescriptionsFromDispensingsStoredWithEmptyDates)
{
    EXPECT_FALSE(store.hasDispensing(caseId));
    add(drugA, prescription(day(2025, 3, 1), day(2025, 4, 1), 3));
    // The prescription was stored with an empty dispensing date, yet it still does not count as a
    // dispensing.
    EXPECT_FALSE(store.hasDispensing(caseId)) << "an empty dispensing date is empty text, not null";

    RecsLS vipis;
    vipis.setDateVipis(day(2025, 5, 2));
    vipis.setCount(5);
    vipis.setDoz(QStringLiteral("20 МГ"));
    const qint64 vipisId = add(drugB, vipis);
    EXPECT_TRUE(store.hasDispensing(caseId));

    // Prescription rows hold the prescribed date in column 1, the end date in 2, the drug name in
    // 3 and the count in 5. Dispensing rows hold the id in 0, the date in 1, the name in 2 and the
    // count in 4.
    const auto nazn = store.LoadDrugList(DrugListKind::Prescriptions, caseId);
    ASSERT_TRUE(nazn);
    ASSERT_EQ(nazn->rowCount(), 1);
    EXPECT_EQ(cell(nazn, 1, 1), QStringLiteral("2025-03-01"));
    EXPECT_EQ(cell(nazn, 1, 2), QStringLiteral("2025-04-01"));
    EXPECT_EQ(cell(nazn, 1, 3), QStringLiteral("АНАСТРОЗОЛ"));
    EXPECT_EQ(cell(nazn, 1, 5), QStringLiteral("3"));

    const auto vip = store.LoadDrugList(DrugListKind::Dispensings, caseId);
    ASSERT_TRUE(vip);
    ASSERT_EQ(vip->rowCount(), 1);
    EXPECT_EQ(cell(vip, 1, 0), QString::number(vipisId));
    EXPECT_EQ(cell(vip, 1, 1), QStringLiteral("2025-05-02"));
    EXPECT_EQ(cell(vip, 1, 2), QStringLiteral("ТАМОКСИФЕН"));
    EXPECT_EQ(cell(vip, 1, 4), QStringLiteral("5"));

    // Another case's records are not listed.
    EXPECT_EQ(store.LoadDrugList(DrugListKind::Prescriptions, caseId + 1000)->rowCount(), 0);
}

TEST_F(DrugRecords, SummaryDatesFollowTheLatestWhateverTheOrder)
{
    using P = std::pair<QString, QString>;
    const qint64 newer = add(drugA, prescription(day(2025, 6, 10)));
    EXPECT_EQ(caseDates(), P("2025-06-10", ""));
    const qint64 older = add(drugB, prescription(day(2025, 1, 5)));
    // Adding a record must not just overwrite the summary with its own date.
    EXPECT_EQ(caseDates(), P("2025-06-10", "")) << "an older prescription added later keeps the latest";

    // The newest one's date edited back below the other.
    RecsLS edited = *store.readRecord(newer);
    edited.setDateNazn(day(2024, 12, 1));
    EXPECT_TRUE(store.updateRecord(edited));
    // After the newest date is moved to 2024-12-01, the summary falls back to 2025-01-05. It is
    // recomputed from all the rows, not maxed with the edited value.
    EXPECT_EQ(caseDates(), P("2025-01-05", ""));

    RecsLS vipis;
    vipis.setDateVipis(day(2025, 2, 2));
    const qint64 vipisId = add(drugA, vipis);
    EXPECT_EQ(caseDates(), P("2025-01-05", "2025-02-02"));

    EXPECT_TRUE(store.deleteRecord(caseId, older));
    // With the older record gone, the edited one at 2024-12-01 is the only prescription left.
    EXPECT_EQ(caseDates(), P("2024-12-01", "2025-02-02"));
    EXPECT_TRUE(store.deleteRecord(caseId, newer));
    EXPECT_EQ(caseDates(), P("", "2025-02-02")) << "the last prescription gone";
    EXPECT_TRUE(store.deleteRecord(caseId, vipisId));
    EXPECT_EQ(caseDates(), P("", ""));
}

// The two records share a drug and a date, so only the id can tell them apart on read and on save.
TEST_F(DrugRecords, UpdateKeepsTheRecordOfItsOwnIdAmongTwins)
{
    // Two records of the same drug and dates: each is read and saved as itself.
    const qint64 first = add(drugA, prescription(day(2025, 3, 1), {}, 2));
    const qint64 second = add(drugA, prescription(day(2025, 3, 1), {}, 4));
    RecsLS r = *store.readRecord(second);
    EXPECT_EQ(r.count(), 4);
    r.setCount(5);
    r.setComment(QStringLiteral("ВТОРАЯ"));
    EXPECT_TRUE(store.updateRecord(r));
    EXPECT_EQ(store.readRecord(first)->count(), 2);
    EXPECT_EQ(store.readRecord(first)->comment(), QString());
    EXPECT_EQ(store.readRecord(second)->count(), 5);
    EXPECT_EQ(store.readRecord(second)->comment(), QStringLiteral("ВТОРАЯ"));
}

TEST_F(DrugRecords, RandomAddsEditsAndDeletesLeaveTheSummaryDatesRight)
{
    // The fixed seed makes a failure repeat with the same sequence of steps.
    std::mt19937 rng(20251215);
    std::vector<qint64> ids;
    for (int step = 0; step < 60; ++step) {
        // Edits and deletes need an existing record, so an empty list forces an add.
        const int op = ids.empty() ? 0 : int(rng() % 3);
        if (op == 0) {
            RecsLS r = prescription(day(2024, 1, 1).addDays(int(rng() % 700)));
            // About a third of the adds also carry a dispensing date, which takes them out of the
            // prescription maximum.
            if (rng() % 3 == 0)
                r.setDateVipis(day(2024, 1, 1).addDays(int(rng() % 700)));
            ids.push_back(add(rng() % 2 ? drugA : drugB, r));
        } else if (op == 1) {
            RecsLS r = *store.readRecord(ids[rng() % ids.size()]);
            r.setDateNazn(day(2024, 1, 1).addDays(int(rng() % 700)));
            // An edit may set a dispensing date or clear it, so a record can move between
            // prescriptions and dispensings.
            r.setDateVipis(rng() % 3 == 0 ? day(2024, 1, 1).addDays(int(rng() % 700)) : DateValue());
            EXPECT_TRUE(store.updateRecord(r));
        } else {
            const std::size_t i = rng() % ids.size();
            EXPECT_TRUE(store.deleteRecord(caseId, ids[i]));
            // The id leaves the local list too, so later steps never pick a deleted record.
            ids.erase(ids.begin() + std::ptrdiff_t(i));
        }
        // ASSERT stops at the first divergence. Step and operation go into the message to locate
        // it.
        ASSERT_EQ(caseDates(), storedLatest()) << "after step " << step << " (operation " << op << ")";
    }
}

} // namespace
} // namespace kantira
