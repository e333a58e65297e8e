/*
 * Builds the report tests' fixture register: a temporary program folder with copies of the shipped
 * report templates, and a test server filled through an admin client with organisations, doctors,
 * dictionaries, drugs, cases and their drug records. The constructor prepares the folder and then
 * calls fill(). Any failed step throws, so the fixture never starts half-built. Each case's
 * Created is rewritten after its add with the UTC instant of a chosen local time. The two accounts
 * added at the end let login() connect as a pharmacist or as a user of organisation A.
 */
#include "report_register.h"

#include "client/model/diagnose.h"
#include "client/model/ls.h"
#include "client/model/mo.h"
#include "client/model/naprav.h"
#include "client/model/podtv.h"
#include "client/model/recs.h"
#include "client/model/recs_ls.h"
#include "client/model/vrach.h"
#include "common/packed_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>
#include <stdexcept>

namespace kantira::reports::test {
namespace {

// The packed UTC instant of a local time: what the client stamps as Created.
quint64 createdAt(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    // A QDateTime built from a date and a time is in local time, and toUTC shifts it. In a UTC+3
    // zone, local midnight of 1 April becomes 21:00 on 31 March before packing.
    const QDateTime utc = QDateTime(QDate(y, m, d), QTime(h, mi, s)).toUTC();
    return packTime(CalendarTime{utc.date().year(), utc.date().month(), utc.date().day(), utc.time().hour(),
                                 utc.time().minute(), utc.time().second()});
}

// Throws std::runtime_error naming the failed step, so a broken fixture stops setup instead of
// leaving a partial register behind.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("fixture: ") + what);
}

}  // namespace

ReportRegister::ReportRegister()
{
    // QTemporaryDir can fail to create its folder, and without it nothing below has a place to
    // write.
    require(m_folder.isValid(), "temporary folder");
    m_programDir = m_folder.filePath(QStringLiteral("program"));
    const QString data = m_programDir + QStringLiteral("/data/");
    // mkpath creates program/ and program/data/ in one call.
    require(QDir().mkpath(data), "data folder");
    // Copies the four templates the reports open from the source tree. QFile::copy refuses to
    // overwrite an existing file, and the fresh temporary folder holds none.
    for (const char* name : {"список.xls", "отчет.xls", "список НС и ПВ.xls", "список НС и ПВ уник.xls"})
        require(QFile::copy(QStringLiteral(KANTIRA_SOURCE_DIR "/data/") + QString::fromUtf8(name),
                            data + QString::fromUtf8(name)),
                "template copy");
    fill();
}

InstallationSettings ReportRegister::settings() const
{
    InstallationSettings s;
    // The service account's name and password hash come from the running test server, so a report
    // that opens a service client can log in with them.
    s.setServiceAccount({m_server.serviceName(), m_server.servicePasswordHash()});
    s.setResponsibleOfficial(Official);
    return s;
}

std::unique_ptr<ApplicationContext> ReportRegister::login(UserRole role)
{
    // The context gets this fixture's settings and program folder, so its reports find the copied
    // templates under data/.
    auto context = std::make_unique<ApplicationContext>(settings(), m_programDir, role);
    context->SetServer(m_server.host(), m_server.port());
    // Connects before CheckLogin, because the login goes over the connection opened here.
    require(context->ConnectToServer(ApplicationContext::ConnectWork::StartUp).ok(), "connect");
    const bool mo = role == UserRole::MO;
    // Every role other than MO uses the pharmacist's account.
    require(context->CheckLogin(mo ? MOUserLogin : PharmacistLogin, mo ? MOUserPassword : PharmacistPassword),
            "login");
    return context;
}

void ReportRegister::fill()
{
    auto admin = m_server.adminClient();
    // Adds any record through the admin client. A failed add yields 0 through valueOr, which
    // require rejects, so every id returned below is positive.
    auto add = [&](RegisterRecord& r) {
        const qint64 id = admin->Add(r).valueOr(0);
        require(id > 0, "add");
        return id;
    };
    auto organisation = [&](const QString& name) {
        MO mo;
        mo.setName(name);
        mo.setFullName(name);
        return add(mo);
    };
    // A and C share a name: the summary adds their counts up in one row.
    moA = organisation(QStringLiteral("ПОЛИКЛИНИКА №1"));
    moB = organisation(QStringLiteral("БОЛЬНИЦА"));
    // Same name as A but its own id, so a filter by organisation id tells A and C apart while the
    // summary merges them by name.
    moC = organisation(QStringLiteral("ПОЛИКЛИНИКА №1"));

    // Every doctor made here belongs to organisation A.
    auto doctor = [&](const QString& fam, const QString& im, const QString& ot, const QString& speciality) {
        Vrach v;
        v.setMO(int(moA));
        v.setFam(fam);
        v.setIm(im);
        v.setOt(ot);
        v.setSpec(speciality);
        return add(v);
    };
    const qint64 vm1 = doctor(QStringLiteral("ПЕТРОВ"), QStringLiteral("ИВАН"), QStringLiteral("СЕРГЕЕВИЧ"),
                              QStringLiteral("ТЕРАПЕВТ"));
    const qint64 vk1 = doctor(QStringLiteral("СОКОЛОВА"), QStringLiteral("ЕЛЕНА"), QStringLiteral("ПАВЛОВНА"),
                              QStringLiteral("ОНКОЛОГ"));
    const qint64 vm2 = doctor(QStringLiteral("ОРЛОВ"), QStringLiteral("ОЛЕГ"), QStringLiteral("ЮРЬЕВИЧ"), {});
    // The speciality is then forced to SQL NULL by a direct update. The register export must show
    // that doctor's cell as empty.
    require(admin->Execute(QStringLiteral("UPDATE Vrach SET Spec = NULL WHERE ID = %1").arg(vm2)).ok(), "null speciality");

    auto diagnosis = [&](const QString& code) {
        Diagnose d;
        d.setCode(code);
        d.setDesc(QStringLiteral("Новообразование"));
        return add(d);
    };
    const qint64 c50 = diagnosis(QStringLiteral("C50.1"));
    const qint64 c34 = diagnosis(QStringLiteral("C34.2"));
    Podtv podtv;
    podtv.setName(QStringLiteral("ГИСТОЛОГИЯ"));
    const qint64 p1 = add(podtv);
    Naprav naprav;
    naprav.setName(QStringLiteral("ПЛАНОВОЕ"));
    const qint64 n1 = add(naprav);
    auto drug = [&](const QString& name, const QString& form) {
        LS ls;
        ls.setName(name);
        ls.setForm(form);
        return add(ls);
    };
    const qint64 tamoxifen = drug(QStringLiteral("ТАМОКСИФЕН"), QStringLiteral("ТАБЛ. 20 МГ"));
    const qint64 letrozole = drug(QStringLiteral("ЛЕТРОЗОЛ"), QStringLiteral("ТАБЛ. 2,5 МГ"));

    // Every case starts from the same defaults: names, sex, birth date, the first doctor, the
    // C50.1 diagnosis, the confirmation and a referral date of 2 April. The `more` callback then
    // overrides whatever it needs before the add.
    auto patient = [&](const QString& fam, qint64 mo, quint64 created, auto&& more) {
        Recs r;
        r.setFam(fam);
        r.setIm(QStringLiteral("ИМЯ"));
        r.setOt(QStringLiteral("ОТЧЕСТВО"));
        r.setSex(QStringLiteral("М"));
        r.setDr(day(1960, 1, 15));
        r.setMO(mo);
        r.setVrachMO(vm1);
        r.setDSPred(c50);
        r.setPodtv(p1);
        r.setDateMO(day(2018, 4, 2));
        more(r);
        const qint64 id = add(r);
        // Created is rewritten after the add, so each case carries the chosen instant whatever
        // stamp the add gave it.
        require(admin->Execute(QStringLiteral("UPDATE Recs SET Created = %1 WHERE ID = %2").arg(created).arg(id)).ok(),
                "created stamp");
        return id;
    };
    // Links a case (Source) to a drug (Dest) with prescription and end dates and a count. A record
    // with both dates empty but a vipis date stands for a dispensing.
    auto prescription = [&](qint64 recs, qint64 ls, DateValue nazn, DateValue okon, int count, DateValue vipis = {}) {
        RecsLS link;
        link.setSource(recs);
        link.setDest(ls);
        link.setDateNazn(nazn);
        link.setDateOkon(okon);
        link.setCount(count);
        link.setDateVipis(vipis);
        add(link);
    };
    // Every field of the register export, two prescriptions and a dispensing.
    const qint64 c1 = patient(QStringLiteral("АЛЕКСЕЕВА"), moA, createdAt(2018, 4, 1), [&](Recs& r) {
        r.setSS(QStringLiteral("112-233-445 95"));
        r.setIm(QStringLiteral("АННА"));
        r.setOt(QStringLiteral("ПЕТРОВНА"));
        r.setSex(QStringLiteral("Ж"));
        r.setDr(day(1950, 3, 5));
        r.setRegion(QStringLiteral("СЕВЕРНЫЙ"));
        r.setLocality(QStringLiteral("С. ЮЖНОЕ"));
        r.setStreet(QStringLiteral("УЛ. МИРА"));
        r.setHouse(QStringLiteral("5"));
        r.setFlat(QStringLiteral("12"));
        r.setObslRG(day(2018, 4, 3));
        r.setCommentMO(QStringLiteral("первая строка\nвторая строка"));
        r.setDateXEB(day(2018, 4, 10));
        r.setVrachXEB(vk1);
        r.setDSOkon(c34);
        r.setNaprav(n1);
        r.setStad(QStringLiteral("T2N0M0"));
        r.setCommentXEB(QStringLiteral("к\nонкологу"));
        r.setDateXEBOkon(day(2018, 4, 12));
        r.setLechHar(4);
        r.setLechMesto(3);
        r.setLechMetod(2);
        r.setRekomend(QStringLiteral("ТАМОКСИФЕН\nНАБЛЮДЕНИЕ"));
        r.setDateLSLastNazn(day(2018, 4, 5));
        r.setDateLSLastVipis(day(2018, 4, 6));
    });
    prescription(c1, tamoxifen, day(2018, 4, 5), day(2018, 5, 5), 3);
    // Earlier than the first prescription, so 3 April becomes this case's inclusion date in the
    // drug lists.
    prescription(c1, letrozole, day(2018, 4, 3), day(2018, 4, 30), 1);
    prescription(c1, tamoxifen, {}, {}, 3, day(2018, 4, 6));  // a dispensing

    // The last second of the period; refused treatment, no birth date.
    const qint64 c2 = patient(QStringLiteral("БОРИСОВ"), moA, createdAt(2018, 4, 30, 23, 59, 59), [&](Recs& r) {
        r.setDr(DateValue());
        r.setStatus(1);
        // LechHar 5 has no word, so the export leaves that cell empty.
        r.setLechHar(5);
        r.setDateMO(day(2018, 4, 20));
        r.setDateLSLastNazn(day(2018, 4, 25));
    });
    prescription(c2, letrozole, day(2018, 4, 25), day(2018, 5, 25), 2);

    // Just outside the period on either side, with prescriptions inside it.
    const qint64 c3 = patient(QStringLiteral("ВОЛКОВ"), moA, createdAt(2018, 5, 1), [&](Recs& r) {
        r.setDateLSLastNazn(day(2018, 4, 28));
    });
    prescription(c3, tamoxifen, day(2018, 4, 28), day(2018, 5, 28), 1);
    // Created at the last second of 31 March local time, one second before the period.
    const qint64 c4 = patient(QStringLiteral("ГУСЕВ"), moA, createdAt(2018, 3, 31, 23, 59, 59), [&](Recs& r) {
        r.setDateLSLastNazn(day(2018, 4, 4));
    });
    prescription(c4, tamoxifen, day(2018, 4, 4), day(2018, 5, 4), 1);

    // A referring doctor that does not exist: left out of the register export.
    patient(QStringLiteral("ДЕНИСОВ"), moA, createdAt(2018, 4, 15, 12), [&](Recs& r) {
        // An id that no added doctor has.
        r.setVrachMO(999999);
        r.setDateMO(day(2018, 4, 15));
    });

    // Drug records but an empty latest prescription date: in no drug list.
    const qint64 c6 = patient(QStringLiteral("ЕГОРОВА"), moB, createdAt(2018, 4, 16), [&](Recs& r) {
        r.setDateMO(day(2018, 4, 16));
    });
    prescription(c6, tamoxifen, day(2018, 4, 16), day(2018, 5, 16), 1);

    // Organisation C (A's name), referred today: not attended within 30 days.
    const qint64 c7 = patient(QStringLiteral("ЖУКОВ"), moC, createdAt(2018, 4, 17), [&](Recs& r) {
        // DateMO is today's local midnight, whole days only. On any run the referral is therefore
        // less than 30 days old and not attended.
        r.setDateMO(DateValue(std::floor(calendarToDateValue([] {
            const QDate today = QDate::currentDate();
            return CalendarTime{today.year(), today.month(), today.day(), 0, 0, 0};
        }()))));
        r.setDateLSLastNazn(day(2018, 4, 17));
    });
    prescription(c7, letrozole, day(2018, 4, 17), day(2018, 5, 17), 4);

    // Died; the doctor's speciality is null.
    patient(QStringLiteral("ЗАЙЦЕВА"), moA, createdAt(2018, 4, 18), [&](Recs& r) {
        r.setVrachMO(vm2);
        r.setStatus(2);
        r.setDateMO(day(2018, 4, 18));
    });

    // Accounts are added last. The pharmacist gets organisation 0, and the MO user gets A's id,
    // which login(UserRole::MO) then reports as userOrganisation().
    m_server.server().addUser(PharmacistLogin.toStdString(), PharmacistPassword.toStdString(), "User",
                              int(UserRole::Provizor), 0, "Провизор");
    m_server.server().addUser(MOUserLogin.toStdString(), MOUserPassword.toStdString(), "User",
                              int(UserRole::MO), moA, "Регистратор");
}

}  // namespace kantira::reports::test
