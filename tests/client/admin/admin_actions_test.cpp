/*
 * Exercises the administrator actions against a test server reached through the
 * LoggedInWorkstation fixture. The actions tested are seeding the doctor directory from the
 * shipped data, converting the doctor positions stored in cases into doctor IDs, and applying the
 * shipped corrections. Each test builds its rows through the administrator client, runs an action
 * and reads the tables back, and several also check that the user session survives. The conversion
 * tests depend on insert order, because IDs follow that order while positions follow name order.
 */
#include "client/admin/admin_actions.h"
#include "client/model/auth_group.h"
#include "client/model/case_lookups.h"
#include "client/model/options.h"
#include "client/model/recs.h"
#include "client/model/vrach.h"
#include "../core/logged_in_workstation.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>
#include <tuple>

namespace kantira::admin {
namespace {

const QString shippedData = QStringLiteral(KANTIRA_SOURCE_DIR "/data/");

class AdminActionsTest : public ::testing::Test, protected test::LoggedInWorkstation {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(logIn());
        ASSERT_TRUE(admin->hasSession());
    }

    using Doctor = std::tuple<qint64, qint64, QString, QString, QString, QString>;
    // Reads every doctor row as an (ID, MO, Fam, Im, Ot, Spec) tuple in a set, so comparisons do
    // not depend on row order. A failed read gives an empty set.
    std::set<Doctor> directory()
    {
        std::set<Doctor> out;
        for (const Vrach& v : admin->RetrieveList<Vrach>(QString()).valueOr({}))
            out.insert({v.id(), v.mo(), v.fam(), v.im(), v.ot(), v.spec()});
        return out;
    }

    // Returns the new row's ID, or 0 when the server refuses it.
    qint64 addDoctor(qint64 mo, const QString& fam, const QString& im)
    {
        Vrach v;
        v.setMO(int(mo));
        v.setFam(fam);
        v.setIm(im);
        v.setOt(QStringLiteral("ОТЧЕСТВОВИЧ"));
        v.setSpec(QStringLiteral("ВРАЧ"));
        return admin->Add(v).valueOr(0);
    }

    // Returns the case ID, or 0 when it is refused. vrachMO and vrachXEB are stored as given,
    // which is the form the conversion reads as positions.
    qint64 insertCase(qint64 mo, qint64 vrachMO, qint64 vrachXEB)
    {
        Recs c;
        c.setFam(QStringLiteral("ПАЦИЕНТОВ"));
        c.setMO(mo);
        c.setVrachMO(vrachMO);
        c.setVrachXEB(vrachXEB);
        return admin->Add(c).valueOr(0);
    }

    std::pair<qint64, qint64> doctorsOf(qint64 caseId)
    {
        Recs c;
        EXPECT_TRUE(admin->Retrieve(caseId, c));
        return {c.vrachMO(), c.vrachXEB()};
    }

};

TEST_F(AdminActionsTest, SeedingTwiceLeavesTheDirectoryAsAfterTheFirstRun)
{
    QString error;
    const auto entries = readDoctorSeedList(shippedData + DoctorSeedFileName, &error);
    ASSERT_TRUE(entries) << error.toStdString();

    // One of the list's doctors is there already.
    const DoctorSeedEntry& present = entries->at(5);
    // Entry 5 is added by hand first, so the run has to recognise it as already present instead of
    // adding it again.
    Vrach v;
    v.setMO(int(present.mo));
    v.setFam(present.fam);
    v.setIm(present.im);
    v.setOt(present.ot);
    v.setSpec(present.speciality);
    ASSERT_GT(admin->Add(v).valueOr(0), 0);

    AdminActions actions(*context, shippedData);
    const ActionOutcome firstRun = actions.seedDoctors();
    EXPECT_TRUE(firstRun.ran);
    EXPECT_EQ(firstRun.message, QStringLiteral("Добавлено врачей в справочник: 300."));
    // Of the 302 entries, one is a repeat and one was already present, which leaves 300 added and
    // 301 distinct rows.
    const std::set<Doctor> first = directory();
    // 302 entries, one of them twice.
    EXPECT_EQ(first.size(), 301u);
    // The rows are compared without IDs, so the result does not depend on the IDs the server
    // assigned.
    std::set<std::tuple<qint64, QString, QString, QString, QString>> seeded, stored;
    for (const DoctorSeedEntry& e : *entries)
        seeded.insert({e.mo, e.fam, e.im, e.ot, e.speciality});
    for (const auto& [id, mo, fam, im, ot, speciality] : first)
        stored.insert({mo, fam, im, ot, speciality});
    EXPECT_EQ(stored, seeded);
    expectUserSessionIntact();

    const ActionOutcome again = actions.seedDoctors();
    EXPECT_TRUE(again.ran);
    EXPECT_EQ(again.message, QStringLiteral("Все врачи списка уже есть в справочнике: добавлять некого."));
    // Comparing with IDs shows that the second run neither added, removed nor replaced any row.
    EXPECT_EQ(directory(), first);
    expectUserSessionIntact();
}

TEST(SeedingMessage, SaysWhatWasDone)
{
    // The second and third numbers are the doctors to add and the doctors the server took, as the
    // '1 из 3' case shows. A failed read appends the given text on its own line.
    const struct {
        SeedingResult result;
        const char* expected;
    } cases[] = {
        {{true, 0, 0, {}}, "Все врачи списка уже есть в справочнике: добавлять некого."},
        {{true, 3, 3, {}}, "Добавлено врачей в справочник: 3."},
        {{true, 3, 1, {}}, "Добавлено врачей в справочник: 1 из 3; остальных сервер не принял."},
        {{false, 0, 0, {}}, "Справочник врачей не удалось прочитать: врачи не добавлены."},
        {{false, 0, 0, QStringLiteral("нет права")}, "Справочник врачей не удалось прочитать: врачи не добавлены.\nнет права"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seedingMessage(c.result), QString::fromUtf8(c.expected)) << c.expected;
}

TEST_F(AdminActionsTest, AMissingSiteDataFileEndsTheActionNamingTheFile)
{
    // A fresh temporary directory contains none of the data files, so each action has to stop and
    // name the file it needed.
    QTemporaryDir emptyData;
    AdminActions actions(*context, emptyData.path() + QLatin1Char('/'));

    const ActionOutcome seeding = actions.seedDoctors();
    EXPECT_FALSE(seeding.ran);
    EXPECT_TRUE(seeding.message.contains(DoctorSeedFileName)) << seeding.message.toStdString();
    EXPECT_TRUE(directory().empty());

    const ActionOutcome corrections = actions.applyCorrections();
    EXPECT_FALSE(corrections.ran);
    EXPECT_TRUE(corrections.message.contains(CorrectionsFileName)) << corrections.message.toStdString();
    expectUserSessionIntact();
}

TEST_F(AdminActionsTest, ConversionTurnsPositionsIntoDoctorIdsOnceOnly)
{
    // Inserted out of name order, so that C (third by name) gets ID 4, the
    // position of D: a walk that went on after its match would convert the
    // case again.
    const qint64 a = addDoctor(7, QStringLiteral("ИВАНОВ"), QStringLiteral("АНТОН"));
    const qint64 b = addDoctor(7, QStringLiteral("ИВАНОВ"), QStringLiteral("БОРИС"));
    const qint64 d = addDoctor(7, QStringLiteral("СИДОРОВ"), QStringLiteral("ДЕНИС"));
    const qint64 c = addDoctor(7, QStringLiteral("ПЕТРОВ"), QStringLiteral("ВИКТОР"));
    ASSERT_EQ(c, 4);
    ASSERT_TRUE(a > 0 && b > 0 && d > 0);
    // The dispensary's doctors, also out of name order.
    const qint64 yakovlev = addDoctor(kDispensaryMO, QStringLiteral("ЯКОВЛЕВ"), QStringLiteral("ЮРИЙ"));
    const qint64 andreev = addDoctor(kDispensaryMO, QStringLiteral("АНДРЕЕВ"), QStringLiteral("АРТЁМ"));
    // Another organisation's doctor does not count for organisation 7.
    ASSERT_GT(addDoctor(12, QStringLiteral("АААКОВ"), QStringLiteral("АНТОН")), 0);

    // Positions count from 1 in surname-then-name order, each among its own organisation's
    // doctors. A 0, or a position past the end of the list, is kept as it is.
    struct Row {
        qint64 vrachMO, vrachXEB, wantMO, wantXEB;
    };
    const std::vector<Row> rows{
        {3, 2, c, yakovlev}, // C by surname order; the second dispensary doctor
        {5, 0, 5, 0},        // past the list, and no dispensary doctor: kept
        {1, 1, a, andreev},
        {2, 3, b, 3},
        {0, 2, 0, yakovlev},
    };
    std::vector<qint64> cases;
    for (const Row& r : rows)
        cases.push_back(insertCase(7, r.vrachMO, r.vrachXEB));

    AdminActions actions(*context, shippedData);
    EXPECT_TRUE(actions.convertDoctorReferences().ran);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(doctorsOf(cases[i]), std::make_pair(rows[i].wantMO, rows[i].wantXEB)) << "case " << i;
    // The run records itself as an Options row with MO 0 under the DoctorRefsConvertedOption name.
    Options marker;
    EXPECT_TRUE(admin->Retrieve(QStringLiteral("MO = ? and Name = ?"), {0, DoctorRefsConvertedOption}, marker));
    expectUserSessionIntact();

    // A second run would read the IDs as positions: refused, nothing changes.
    EXPECT_FALSE(actions.convertDoctorReferences().ran);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(doctorsOf(cases[i]), std::make_pair(rows[i].wantMO, rows[i].wantXEB)) << "case " << i;
    expectUserSessionIntact();
}

TEST_F(AdminActionsTest, ConversionWithoutTheAdministratorAccountChangesNothing)
{
    // ЯКОВЛЕВ is added first so that ИВАНОВ, who is first by name and therefore position 1, gets
    // an ID other than 1; any conversion would then visibly change the case.
    addDoctor(7, QStringLiteral("ЯКОВЛЕВ"), QStringLiteral("ЮРИЙ"));
    const qint64 first = addDoctor(7, QStringLiteral("ИВАНОВ"), QStringLiteral("АНТОН"));
    ASSERT_NE(first, 1);
    const qint64 caseId = insertCase(7, 1, 0);
    // This context holds only the service account and connects at start-up without the
    // administrator's login.
    InstallationSettings serviceOnly;
    serviceOnly.setServiceAccount({server.serviceName(), server.servicePasswordHash()});
    ApplicationContext plain(serviceOnly, programDir.path());
    plain.SetServer(server.host(), server.port());
    ASSERT_TRUE(plain.ConnectToServer(ApplicationContext::ConnectWork::StartUp));

    EXPECT_FALSE(AdminActions(plain, shippedData).convertDoctorReferences().ran);
    // The case still holds position 1, unconverted.
    EXPECT_EQ(doctorsOf(caseId), std::make_pair(qint64(1), qint64(0)));
    // Nothing recorded either: the administrator can still run it.
    EXPECT_TRUE(AdminActions(*context, shippedData).convertDoctorReferences().ran);
    EXPECT_EQ(doctorsOf(caseId).first, first);
}

TEST_F(AdminActionsTest, ConversionThatCannotReadTheCasesRecordsNothing)
{
    addDoctor(7, QStringLiteral("ЯКОВЛЕВ"), QStringLiteral("ЮРИЙ"));
    const qint64 first = addDoctor(7, QStringLiteral("ИВАНОВ"), QStringLiteral("АНТОН"));
    const qint64 caseId = insertCase(7, 1, 0);
    ASSERT_NE(first, 1);
    // An account that may record the run (Options) but not read the cases.
    AuthGroup noCases;
    noCases.setIdent(QStringLiteral("NoCases"));
    noCases.setSessionTimeout(60);
    noCases.setAccessRights(QStringLiteral("0,2-4,6-12,0,4,0,4-5,0,0"));
    ASSERT_TRUE(admin->Add(noCases));
    server.server().addUser("NOCASES", "nocases1", "NoCases", 4, 0);
    auto limited = server.client();
    ASSERT_TRUE(limited->SetUser(QStringLiteral("NOCASES"), QStringLiteral("nocases1")));

    // The conversion is called directly on the limited client so that its result kind can be
    // checked.
    EXPECT_EQ(convertDoctorPositionsToIds(*limited), ConversionResult::NotRead);
    Options marker;
    // No marker row was written, so the administrator's later run still converts the case.
    EXPECT_FALSE(admin->Retrieve(QStringLiteral("MO = ? and Name = ?"), {0, DoctorRefsConvertedOption}, marker));
    // So the run that can read them still converts.
    EXPECT_TRUE(AdminActions(*context, shippedData).convertDoctorReferences().ran);
    EXPECT_EQ(doctorsOf(caseId).first, first);
}

TEST_F(AdminActionsTest, CorrectionsTouchOnlyWhatTheyName)
{
    // Cases 418, 419, 449, 1869 and 1870 with values the corrections do not
    // list, and two that they do.
    const auto insert = [&](int id, const QString& region, const QString& locality) {
        // The rows are written with raw SQL so that they get exactly these IDs and a known Created
        // value of 100.
        ASSERT_TRUE(admin->Execute(QStringLiteral("INSERT INTO Recs (ID, Created, Modified, Fam, Region, Locality) "
                                                  "VALUES (%1, 100, 100, 'ПАЦИЕНТОВ', '%2', '%3')")
                                       .arg(id)
                                       .arg(region, locality)));
    };
    for (int id : {418, 419, 449, 1869, 1870})
        insert(id, QStringLiteral("ЛЕСНОВСКИЙ Р-Н"), QStringLiteral("НОВОСЁЛКИ"));
    // Reads every column as text, row by row in ID order; the rows of the result count from 1.
    const auto snapshot = [&] {
        std::vector<std::vector<std::string>> rows;
        const auto t = admin->ExecuteList(QStringLiteral("SELECT * FROM Recs ORDER BY ID"));
        EXPECT_TRUE(t);
        for (int r = 1; t && r <= t->rowCount(); ++r) {
            rows.emplace_back();
            for (int col = 0; col < t->fieldCount(); ++col)
                rows.back().emplace_back(t->text(r, col));
        }
        return rows;
    };
    const auto before = snapshot();

    AdminActions actions(*context, shippedData);
    EXPECT_TRUE(actions.applyCorrections().ran);
    expectUserSessionIntact();
    const auto after = snapshot();
    ASSERT_EQ(after.size(), before.size());
    // Only the Created value of these three cases may change, to the values given here, and every
    // other column of every row must read as before.
    const std::map<std::string, std::string> created{
        {"419", "135270533869"}, {"449", "135270942840"}, {"1869", "135318375042"}};
    const auto t = admin->ExecuteList(QStringLiteral("SELECT * FROM Recs ORDER BY ID"));
    ASSERT_TRUE(t);
    const int idCol = t->fieldIndex("ID");
    const int createdCol = t->fieldIndex("Created");
    for (std::size_t r = 0; r < after.size(); ++r) {
        std::vector<std::string> expected = before[r];
        if (auto it = created.find(expected[std::size_t(idCol)]); it != created.end())
            expected[std::size_t(createdCol)] = it->second;
        EXPECT_EQ(after[r], expected) << "case " << before[r][std::size_t(idCol)];
    }

    // The listed values are corrected, the intermediate misspelling included.
    insert(2000, QStringLiteral("ЛЕСНАЯ"), QStringLiteral(" НОВОСЁЛКИ"));
    // Row 2000 carries region and locality values that the corrections do list, including a
    // locality with a leading space, and both must be rewritten.
    EXPECT_TRUE(actions.applyCorrections().ran);
    Recs c;
    ASSERT_TRUE(admin->Retrieve(2000, c));
    EXPECT_EQ(c.region(), QStringLiteral("ЛЕСНОВСКИЙ Р-Н"));
    EXPECT_EQ(c.locality(), QStringLiteral("НОВОСЁЛКИ"));
}

} // namespace
} // namespace kantira::admin
