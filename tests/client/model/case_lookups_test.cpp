// The editor's lookups and its case store against a real register server.
#include "client/model/case_lookups.h"
#include "client/model/case_store.h"
#include "client/model/diagnose.h"
#include "client/model/ls.h"
#include "client/model/ls_doz.h"
#include "client/model/mo.h"
#include "client/model/naprav.h"
#include "client/model/podtv.h"
#include "client/model/recs.h"
#include "client/model/vrach.h"
#include "register_test_server.h"
#include "support/counting_relay.h"

#include <gtest/gtest.h>

namespace kantira {
namespace {

// Each test gets a fresh register server and an admin client. The helpers add records through that
// client directly, not through the code under test.
class CaseLookups : public ::testing::Test {
protected:
    test::RegisterTestServer server;
    std::unique_ptr<RegisterClient> client = server.adminClient();

    // valueOr(0) turns a failed Add into id 0. EXPECT_GT then reports the failure without stopping
    // the test, so later checks still run.
    qint64 add(RegisterRecord& r)
    {
        const qint64 id = client->Add(r).valueOr(0);
        EXPECT_GT(id, 0);
        return id;
    }
    qint64 addDoctor(qint64 mo, const QString& fam, const QString& im, const QString& ot, const QString& speciality)
    {
        Vrach v;
        v.setMO(int(mo));
        v.setFam(fam);
        v.setIm(im);
        v.setOt(ot);
        v.setSpec(speciality);
        return add(v);
    }
    qint64 addMO(const QString& name)
    {
        MO mo;
        mo.setName(name);
        return add(mo);
    }
};

// The lookup matches the whole code exactly and returns the dictionary id with its description.
TEST_F(CaseLookups, DiagnosisByExactCode)
{
    Diagnose d;
    d.setCode(QStringLiteral("C50.9"));
    d.setDesc(QStringLiteral("Молочной железы неуточненной части"));
    const qint64 id = add(d);

    const DiagnosisLookup found = LookupDiagnosis(*client, QStringLiteral("C50.9"));
    EXPECT_EQ(found.id, id);
    EXPECT_EQ(found.desc, d.desc());
    // Prefixes, the Cyrillic С and the empty code are not in the dictionary.
    for (const QString& code : {QStringLiteral("C50"), QStringLiteral("С50.9"), QString(), QStringLiteral("C50.'")}) {
        // A miss gives id -1. The doctor and organisation resolvers below use 0 instead, so
        // callers must not mix the two sentinels.
        EXPECT_FALSE(LookupDiagnosis(*client, code).found()) << code.toStdString();
        EXPECT_EQ(LookupDiagnosis(*client, code).id, -1);
    }
}

// Only a leading Latin capital C shows the panel. A lower-case c, the Cyrillic С, an empty code or
// a D code do not.
TEST(StagePanel, FollowsALatinCapitalC)
{
    const std::pair<const char16_t*, bool> cases[] = {
        {u"C", true}, {u"C50.9", true}, {u"D05", false}, {u"", false}, {u"С50", false} /* Cyrillic */, {u"c50", false},
    };
    for (const auto& [code, shown] : cases)
        EXPECT_EQ(showsStagePanel(QString::fromUtf16(code)), shown) << QString::fromUtf16(code).toStdString();
}

// The text is the surname, the two initials each followed by a full stop, then a comma and the
// speciality. Empty given names leave bare full stops, as in "ИВАНОВ . ., ХИРУРГ".
TEST(DoctorText, SurnameInitialsAndSpeciality)
{
    EXPECT_EQ(FormatDoctorName(QStringLiteral("ИВАНОВ"), QStringLiteral("ИВАН"), QStringLiteral("ИВАНОВИЧ"),
                               QStringLiteral("ХИРУРГ")),
              QStringLiteral("ИВАНОВ И. И., ХИРУРГ"));
    EXPECT_EQ(FormatDoctorName(QStringLiteral("ИВАНОВ"), QString(), QString(), QStringLiteral("ХИРУРГ")),
              QStringLiteral("ИВАНОВ . ., ХИРУРГ"));
}

TEST_F(CaseLookups, DoctorsListedAndResolvedWithinTheUsersOrganisation)
{
    // The organisation id 3 is used as it stands; no MO record is added for it.
    const qint64 own = 3;
    const qint64 first = addDoctor(own, QStringLiteral("ПЕТРОВ"), QStringLiteral("ИВАН"), QStringLiteral("СЕРГЕЕВИЧ"),
                                   QStringLiteral("ТЕРАПЕВТ"));
    const qint64 twin = addDoctor(own, QStringLiteral("ПЕТРОВ"), QStringLiteral("ИГОРЬ"), QStringLiteral("САВВИЧ"),
                                  QStringLiteral("ХИРУРГ"));
    addDoctor(own, QStringLiteral("ФОН БРАУН"), QStringLiteral("ВЕРНЕР"), QStringLiteral("МАГНУСОВИЧ"),
              QStringLiteral("ОНКОЛОГ"));
    addDoctor(own, QStringLiteral("СИДОРОВ"), QString(), QString(), QStringLiteral("ОНКОЛОГ"));
    // This doctor belongs to the next organisation, so it must stay out of the list for own.
    const qint64 elsewhere = addDoctor(own + 1, QStringLiteral("КУЗНЕЦОВ"), QStringLiteral("ОЛЕГ"),
                                       QStringLiteral("ПАВЛОВИЧ"), QStringLiteral("ОНКОЛОГ"));

    // The expected list follows the order the doctors were added, not alphabetical order, and
    // holds only organisation own.
    const QStringList listed = FillDoctorList(*client, own);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("ПЕТРОВ И. С., ТЕРАПЕВТ"), QStringLiteral("ПЕТРОВ И. С., ХИРУРГ"),
                                   QStringLiteral("ФОН БРАУН В. М., ОНКОЛОГ"), QStringLiteral("СИДОРОВ . ., ОНКОЛОГ")}));

    // Same surname and initials: the first the server returns, whichever text.
    EXPECT_EQ(ResolveDoctorId(*client, own, listed[0]), first);
    // The twin's text names the surgeon, yet it resolves to the therapist. Resolution compares
    // surname and initials only and takes the first match, so the speciality never separates them.
    EXPECT_EQ(ResolveDoctorId(*client, own, listed[1]), first);
    EXPECT_NE(first, twin);
    // A blank inside the surname, missing initials, too few parts: unresolved.
    EXPECT_EQ(ResolveDoctorId(*client, own, listed[2]), 0);
    // Without initials the text cannot be split into surname and initials, so it resolves to 0
    // just as a missing doctor does.
    EXPECT_EQ(ResolveDoctorId(*client, own, listed[3]), 0);
    // A surname with a single initial and no speciality part is too short to resolve.
    EXPECT_EQ(ResolveDoctorId(*client, own, QStringLiteral("ПЕТРОВ И.")), 0);
    EXPECT_EQ(ResolveDoctorId(*client, own, QString()), 0);
    // Always looked for in the user's organisation.
    const QString other = *doctorTextById(*client, elsewhere);
    // The same text resolves only when the organisation passed in is the doctor's own.
    EXPECT_EQ(ResolveDoctorId(*client, own, other), 0);
    EXPECT_EQ(ResolveDoctorId(*client, own + 1, other), elsewhere);

    // doctorTextById gives the same text the list shows. An id of 0 and an id the register lacks
    // both give an empty optional.
    EXPECT_EQ(doctorTextById(*client, twin), listed[1]);
    EXPECT_FALSE(doctorTextById(*client, 0));
    EXPECT_FALSE(doctorTextById(*client, 9999));
}

// Calling twice with identical fields adds one doctor. The speciality takes part in the match, so
// the third call adds a second record.
TEST_F(CaseLookups, AddDoctorIfMissingAddsOnce)
{
    for (int i = 0; i < 2; ++i)
        AddDoctorIfMissing(*client, 7, QStringLiteral("ОРЛОВ"), QStringLiteral("ОЛЕГ"), QStringLiteral("ОЛЕГОВИЧ"),
                           QStringLiteral("ХИРУРГ"));
    // A different speciality is another doctor.
    AddDoctorIfMissing(*client, 7, QStringLiteral("ОРЛОВ"), QStringLiteral("ОЛЕГ"), QStringLiteral("ОЛЕГОВИЧ"),
                       QStringLiteral("ОНКОЛОГ"));
    EXPECT_EQ(FillDoctorList(*client, 7),
              (QStringList{QStringLiteral("ОРЛОВ О. О., ХИРУРГ"), QStringLiteral("ОРЛОВ О. О., ОНКОЛОГ")}));
}

// A drug's doses are the LSDoz rows whose form equals the drug's form.
TEST_F(CaseLookups, DrugAndTheDosesOfItsForm)
{
    const auto drug = [&](const char16_t* name, const char16_t* form) {
        LS ls;
        ls.setName(QString::fromUtf16(name));
        ls.setForm(QString::fromUtf16(form));
        return add(ls);
    };
    const auto dose = [&](const char16_t* form, const char16_t* doz) {
        LSDoz d;
        d.setForm(QString::fromUtf16(form));
        d.setDoz(QString::fromUtf16(doz));
        return add(d);
    };
    const qint64 tablets = drug(u"ТАМОКСИФЕН", u"ТАБ");
    const qint64 noDoses = drug(u"ГОЗЕРЕЛИН", u"ИМПЛАНТ");
    const qint64 dose10 = dose(u"ТАБ", u"10 МГ");
    dose(u"АМП", u"5 МЛ");
    dose(u"ТАБ", u"20 МГ");

    const DrugLookup found = findDrug(*client, QStringLiteral("ТАМОКСИФЕН"));
    EXPECT_EQ(found.id, tablets);
    // The АМП dose has another form, so it is left out even though it exists in the register.
    EXPECT_EQ(found.doses, (QStringList{QStringLiteral("10 МГ"), QStringLiteral("20 МГ")}));
    const DrugLookup empty = findDrug(*client, QStringLiteral("ГОЗЕРЕЛИН"));
    EXPECT_EQ(empty.id, noDoses);
    // A drug whose form has no doses is still found, with an empty dose list.
    EXPECT_TRUE(empty.doses.isEmpty());
    // The name must match whole; a prefix gives the -1 miss.
    EXPECT_EQ(findDrug(*client, QStringLiteral("ТАМОКС")).id, -1);

    EXPECT_EQ(findDoseId(*client, QStringLiteral("10 МГ")), dose10);
    // Dose text also matches whole, so "10" does not find "10 МГ".
    EXPECT_EQ(findDoseId(*client, QStringLiteral("10")), -1);
}

TEST_F(CaseLookups, OrganisationByIdAndByName)
{
    const qint64 own = addMO(QStringLiteral("ГБ №1"));
    const qint64 other = addMO(QStringLiteral("ЦРБ"));
    EXPECT_EQ(moNameById(*client, other), QStringLiteral("ЦРБ"));
    // Organisation id 0 names nothing and gives an empty optional.
    EXPECT_FALSE(moNameById(*client, 0));
    EXPECT_EQ(ResolveSelectedMO(*client, QStringLiteral("ЦРБ"), own), other);
    // 0 comes back both for the user's own organisation and for an unknown name. A caller reads 0
    // as "no other organisation selected".
    EXPECT_EQ(ResolveSelectedMO(*client, QStringLiteral("ГБ №1"), own), 0); // the own one
    EXPECT_EQ(ResolveSelectedMO(*client, QStringLiteral("НЕТ ТАКОЙ"), own), 0);
}

// Organisation names and family names are sorted. Confirmation kinds keep their stored order.
// Doctor lists are split between the dispensary and the user's organisation, which is 4 here.
TEST_F(CaseLookups, EditorListsSortedExceptThePositionalOnes)
{
    // The names are added in reverse alphabetical order, so a passing check proves they were
    // sorted.
    for (const char16_t* name : {u"ЯРЦЕВСКАЯ ЦРБ", u"АЛЕКСЕЕВСКАЯ ЦРБ"})
        addMO(QString::fromUtf16(name));
    for (const char16_t* name : {u"ЦИТОЛОГИЧЕСКИ", u"ГИСТОЛОГИЧЕСКИ"}) {
        Podtv p;
        p.setName(QString::fromUtf16(name));
        add(p);
    }
    // The trailing blank, the repeated name and the empty name test that family names are trimmed,
    // folded to one each and skipped when empty.
    for (const char16_t* fam : {u"СМИРНОВ", u"АНТОНОВ ", u"СМИРНОВ", u""}) {
        Recs r;
        r.setFam(QString::fromUtf16(fam));
        r.setRegion(QStringLiteral("ЯРЦЕВСКИЙ"));
        add(r);
    }
    // Doctors of kDispensaryMO fill doctorsXEB. They are added out of order to show the sort.
    addDoctor(kDispensaryMO, QStringLiteral("ЯКОВЛЕВ"), QStringLiteral("Я"), QStringLiteral("Я"), QStringLiteral("ОНКОЛОГ"));
    addDoctor(kDispensaryMO, QStringLiteral("АБРАМОВ"), QStringLiteral("А"), QStringLiteral("А"), QStringLiteral("ОНКОЛОГ"));
    // Only organisation 4's doctor reaches doctorsMO; the dispensary's oncologists do not.
    addDoctor(4, QStringLiteral("БОРИСОВ"), QStringLiteral("Б"), QStringLiteral("Б"), QStringLiteral("ХИРУРГ"));

    const EditorLists l = loadEditorLists(*client, 4);
    EXPECT_EQ(l.mo, (QStringList{QStringLiteral("АЛЕКСЕЕВСКАЯ ЦРБ"), QStringLiteral("ЯРЦЕВСКАЯ ЦРБ")}));
    // ЦИТОЛОГИЧЕСКИ stays ahead of ГИСТОЛОГИЧЕСКИ even though it sorts after it; this list is
    // positional.
    EXPECT_EQ(l.podtv, (QStringList{QStringLiteral("ЦИТОЛОГИЧЕСКИ"), QStringLiteral("ГИСТОЛОГИЧЕСКИ")}));
    EXPECT_EQ(l.fam, (QStringList{QStringLiteral("АНТОНОВ"), QStringLiteral("СМИРНОВ")}));
    EXPECT_EQ(l.region, QStringList{QStringLiteral("ЯРЦЕВСКИЙ")});
    // No case sets a first name, so that list stays empty instead of holding a blank entry.
    EXPECT_TRUE(l.im.isEmpty());
    EXPECT_EQ(l.doctorsXEB,
              (QStringList{QStringLiteral("АБРАМОВ А. А., ОНКОЛОГ"), QStringLiteral("ЯКОВЛЕВ Я. Я., ОНКОЛОГ")}));
    EXPECT_EQ(l.doctorsMO, QStringList{QStringLiteral("БОРИСОВ Б. Б., ХИРУРГ")});
}

TEST_F(CaseLookups, CaseStoreRoundTripAndDuplicateNotice)
{
    const qint64 mo = addMO(QStringLiteral("ГБ №2"));
    // The store is given two callables: one for the client to use and one for the current
    // organisation. currentMO returns what the second callable gives.
    CaseStore store([this] { return client.get(); }, [mo] { return mo; });
    EXPECT_EQ(store.currentMO(), mo);
    Recs r;
    r.setFam(QStringLiteral("ОРЛОВА"));
    r.setSS(QStringLiteral("112-233-445 95"));
    r.setMO(mo);
    const qint64 id = store.insertCase(r).valueOr(0);
    ASSERT_GT(id, 0);
    RegisterResult<Recs> read = store.readCase(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fam(), QStringLiteral("ОРЛОВА"));
    read->setIm(QStringLiteral("ОЛЬГА"));
    EXPECT_TRUE(store.updateCase(*read));
    EXPECT_EQ(store.readCase(id)->im(), QStringLiteral("ОЛЬГА"));
    // The notice for a SNILS already stored names the organisation of the case that holds it. A
    // SNILS nobody holds gives empty text.
    EXPECT_TRUE(store.sameSnilsNotice(QStringLiteral("112-233-445 95")).contains(QStringLiteral("ГБ №2")));
    EXPECT_TRUE(store.sameSnilsNotice(QStringLiteral("112-233-445 96")).isEmpty());
    EXPECT_TRUE(store.deleteCaseWithDrugs(id));
    // The case is gone after deleteCaseWithDrugs, so readCase fails.
    EXPECT_FALSE(store.readCase(id));

    // A provider that yields nullptr makes the operations fail with NotSent. Reads give an empty
    // result.
    CaseStore offline([] { return nullptr; }, [] { return qint64(0); });
    const RegisterResult<qint64> notAdded = offline.insertCase(r);
    ASSERT_FALSE(notAdded);
    EXPECT_EQ(notAdded.error().reason, RegisterError::Reason::NotSent);
    EXPECT_FALSE(offline.readCase(id));
}

// Opening a case resolves its names in a fixed number of requests however
// many of its fields name something, and finds what the per-field lookups
// find.
TEST_F(CaseLookups, OpenedCaseNamesInFewRequests)
{
    const qint64 mo = addMO(QStringLiteral("ГБ №3"));
    const qint64 referring = addDoctor(mo, QStringLiteral("ПЕТРОВ"), QStringLiteral("ИВАН"), QStringLiteral("СЕРГЕЕВИЧ"),
                                       QStringLiteral("ТЕРАПЕВТ"));
    // This doctor has no patronymic, so its text checks how a missing initial shows in the sorted
    // organisation list.
    addDoctor(mo, QStringLiteral("АНТОНОВ"), QStringLiteral("АНТОН"), QString(), QStringLiteral("ХИРУРГ"));
    const qint64 oncologist = addDoctor(kDispensaryMO, QStringLiteral("ЯКОВЛЕВ"), QStringLiteral("ЯКОВ"),
                                        QStringLiteral("ЯКОВЛЕВИЧ"), QStringLiteral("ОНКОЛОГ"));
    const auto addDiagnosis = [this](const QString& code, const QString& desc) {
        Diagnose d;
        d.setCode(code);
        d.setDesc(desc);
        return add(d);
    };
    const qint64 presumed = addDiagnosis(QStringLiteral("C50.9"), QStringLiteral("Молочной железы"));
    const qint64 final = addDiagnosis(QStringLiteral("D05"), QStringLiteral("Карцинома in situ"));

    // The relay forwards a second client's traffic to the same server and counts the requests, so
    // openCase can be held to a fixed number of requests.
    test::CountingRelay relay(server.server().host(), server.server().port());
    RegisterClient relayed(QStringLiteral("127.0.0.1"), QString::number(relay.port()), server.model());
    // Timestamp synchronisation and login go through the relay too. They happen before
    // relay.reset(), so they are not counted against openCase.
    ASSERT_TRUE(relayed.ServerTimestampSynchronize());
    ASSERT_TRUE(relayed.SetUser(QStringLiteral("Admin"), QString::fromStdString(server.server().adminPassword())));
    CaseStore store([&relayed] { return &relayed; }, [] { return qint64(0); });

    // The three cases are a case naming everything, one naming nothing and one whose ids are
    // missing from the register. The request bound and the agreement with the per-field lookups
    // must hold in all of them.
    const struct {
        const char* name;
        qint64 mo, vrachMO, vrachXEB, dsPred, dsOkon;
    } cases[] = {
        {"every name", mo, referring, oncologist, presumed, final},
        {"no names", 0, 0, 0, 0, 0},
        {"IDs the register lacks", 9999, 9998, 9997, 9996, 9995},
    };
    std::vector<qint64> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recs r;
        r.setFam(QStringLiteral("ОРЛОВА"));
        r.setMO(c.mo);
        r.setVrachMO(c.vrachMO);
        r.setVrachXEB(c.vrachXEB);
        r.setDSPred(c.dsPred);
        r.setDSOkon(c.dsOkon);
        const qint64 id = add(r);
        ids.push_back(id);

        // Resetting here counts only openCase's own requests. The bound of three does not grow
        // with the number of fields set.
        relay.reset();
        const RegisterResult<OpenedCase> opened = store.openCase(id);
        ASSERT_TRUE(opened);
        // The record, its names, its organisation's doctors.
        EXPECT_LE(relay.requests(), 3);
        EXPECT_EQ(opened->record.id(), id);
        EXPECT_EQ(opened->organisation, moNameById(*client, c.mo));
        EXPECT_EQ(opened->referringDoctor, doctorTextById(*client, c.vrachMO));
        EXPECT_EQ(opened->dispensaryDoctor, doctorTextById(*client, c.vrachXEB));
        // The expected organisation doctors are the per-field list put through sortForDisplay.
        // With no organisation the list is empty.
        QStringList doctors = c.mo > 0 ? FillDoctorList(*client, c.mo) : QStringList();
        sortForDisplay(doctors);
        EXPECT_EQ(opened->organisationDoctors, doctors);
        for (const auto& [shown, dictionaryId] :
             {std::pair{opened->presumedDiagnosis, c.dsPred}, std::pair{opened->finalDiagnosis, c.dsOkon}}) {
            // diagnosisById is the reference for both diagnoses, so ids 0 and ids the register
            // lacks must come out exactly as that lookup gives them.
            const DiagnosisLookup expected = diagnosisById(*client, dictionaryId);
            EXPECT_EQ(shown.id, expected.id);
            EXPECT_EQ(shown.code, expected.code);
            EXPECT_EQ(shown.desc, expected.desc);
        }
    }
    // The names are really there in the first case.
    const RegisterResult<OpenedCase> full = store.openCase(ids.front());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->organisation, QStringLiteral("ГБ №3"));
    EXPECT_EQ(full->referringDoctor, QStringLiteral("ПЕТРОВ И. С., ТЕРАПЕВТ"));
    EXPECT_EQ(full->dispensaryDoctor, QStringLiteral("ЯКОВЛЕВ Я. Я., ОНКОЛОГ"));
    // Sorting for display puts АНТОНОВ first, and the missing patronymic shows as a lone full
    // stop.
    EXPECT_EQ(full->organisationDoctors,
              (QStringList{QStringLiteral("АНТОНОВ А. ., ХИРУРГ"), QStringLiteral("ПЕТРОВ И. С., ТЕРАПЕВТ")}));
    EXPECT_EQ(full->presumedDiagnosis.code, QStringLiteral("C50.9"));
    EXPECT_EQ(full->finalDiagnosis.desc, QStringLiteral("Карцинома in situ"));
}

} // namespace
} // namespace kantira
