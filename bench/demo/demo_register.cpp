// Fills a fresh register with demo data through the register's own protocol:
// the six dictionaries by the client's reference import, then generated
// cases over 2015-2018 with their drug records. Deterministic for a seed.
//
//   kantira-demo-register --host H --port P --user LOGIN --password-file F
//                         --data DIR [--cases N] [--seed S]

#include "client/core/reference_import.h"
#include "client/model/case_lookups.h"
#include "client/model/recs.h"
#include "client/model/recs_ls.h"
#include "client/model/register_client.h"
#include "client/model/register_model.h"
#include "client/input/snils.h"
#include "common/date_value.h"
#include "common/packed_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using namespace kantira;

// Defaults used when a flag is absent; only the user, password file and data folder must be given.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("8068");
    QString user;
    QString passwordFile;
    QString dataDir;
    int cases = 3000;
    unsigned seed = 2018;
};

// Writes the message to stderr with the program's name in front and ends the process with status
// 1, so no caller ever continues after it.
[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "kantira-demo-register: %s\n", qPrintable(message));
    std::exit(1);
}

// Reads flags from index 1, skipping the program name. A flag's value is the following argument. A
// number that does not parse becomes 0, so "--cases x" writes no cases and "--seed x" uses seed 0.
Options parseArguments(const QStringList& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Advances the shared index past the value, so a value such as "--host" is never read
        // again as a flag.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--host"))
            o.host = value();
        else if (a == QLatin1String("--port"))
            o.port = value();
        else if (a == QLatin1String("--user"))
            o.user = value();
        else if (a == QLatin1String("--password-file"))
            o.passwordFile = value();
        else if (a == QLatin1String("--data"))
            o.dataDir = value();
        else if (a == QLatin1String("--cases"))
            o.cases = value().toInt();
        else if (a == QLatin1String("--seed"))
            o.seed = value().toUInt();
        else
            fail(QStringLiteral("unknown argument %1").arg(a));
    }
    // Zero cases is accepted: the dictionaries and doctors are still filled in.
    if (o.user.isEmpty() || o.passwordFile.isEmpty() || o.dataDir.isEmpty() || o.cases < 0)
        fail(QStringLiteral("usage: --host H --port P --user LOGIN --password-file F --data DIR [--cases N] [--seed S]"));
    return o;
}

// Reads the whole file as UTF-8 and drops only trailing line ends, so "pw\r\n" gives "pw". Other
// spaces stay part of the password.
QString passwordFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    QString p = QString::fromUtf8(f.readAll());
    while (p.endsWith(u'\n') || p.endsWith(u'\r'))
        p.chop(1);
    return p;
}

// Runs the query and turns every cell of one column into an integer, reading rows from 1 to
// rowCount. A failed query ends the program.
std::vector<qint64> column(RegisterClient& client, const QString& sql, int col = 0)
{
    std::vector<qint64> out;
    const auto t = client.ExecuteList(sql);
    if (!t)
        fail(QStringLiteral("query failed: %1").arg(sql));
    for (int r = 1; r <= t->rowCount(); ++r)
        out.push_back(std::stoll(std::string(t->text(r, col))));
    return out;
}

// One drug with the doses of its form, gathered from several rows of the join.
struct Drug {
    qint64 id;
    QStringList doses;
};

// Every random choice comes from one generator seeded once, so the same seed with the same
// sequence of calls gives the same register. Adding, removing or reordering any call shifts every
// value drawn after it.
class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // Both bounds are included.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    // The vector must not be empty, because uniform(0, -1) has no valid range.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[std::size_t(uniform(0, int(v.size()) - 1))]; }

    // A day count somewhere in the given year, offset 0 to 364 days from its first of January. In
    // a leap year the last day is never drawn.
    double dayIn(int year) { return double(daysFromCivil(year, 1, 1) + uniform(0, 364)); }

    QString snils()
    {
        // Above 001-001-998: only those numbers carry a check number.
        const int number = uniform(1001999, 999999999);
        // Pads to nine digits. For example, 1001999 becomes "001001999" and is printed as
        // "001-001-999", followed by its two-digit check number.
        const QString nine = QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0'));
        const int check = input::SnilsCheckNumber(nine);
        return QStringLiteral("%1-%2-%3 %4")
            .arg(nine.mid(0, 3), nine.mid(3, 3), nine.mid(6, 3))
            .arg(check, 2, 10, QLatin1Char('0'));
    }

private:
    std::mt19937 m_rng;
};

const std::vector<QString> kMaleSurnames = {
    QStringLiteral("ИВАНОВ"), QStringLiteral("ПЕТРОВ"), QStringLiteral("СИДОРОВ"), QStringLiteral("КУЗНЕЦОВ"),
    QStringLiteral("СМИРНОВ"), QStringLiteral("ПОПОВ"), QStringLiteral("ВАСИЛЬЕВ"), QStringLiteral("СОКОЛОВ"),
    QStringLiteral("МИХАЙЛОВ"), QStringLiteral("НОВИКОВ"), QStringLiteral("ФЁДОРОВ"), QStringLiteral("МОРОЗОВ"),
    QStringLiteral("ВОЛКОВ"), QStringLiteral("АЛЕКСЕЕВ"), QStringLiteral("ЛЕБЕДЕВ"), QStringLiteral("СЕМЁНОВ"),
    QStringLiteral("ЕГОРОВ"), QStringLiteral("ПАВЛОВ"), QStringLiteral("КОЗЛОВ"), QStringLiteral("СТЕПАНОВ"),
    QStringLiteral("НИКОЛАЕВ"), QStringLiteral("ОРЛОВ"), QStringLiteral("АНДРЕЕВ"), QStringLiteral("МАКАРОВ"),
    QStringLiteral("ЗАХАРОВ"), QStringLiteral("ЗАЙЦЕВ"), QStringLiteral("СОЛОВЬЁВ"), QStringLiteral("БОРИСОВ"),
};
const std::vector<QString> kMaleNames = {
    QStringLiteral("ИВАН"), QStringLiteral("ПЁТР"), QStringLiteral("СЕРГЕЙ"), QStringLiteral("НИКОЛАЙ"),
    QStringLiteral("АЛЕКСАНДР"), QStringLiteral("МИХАИЛ"), QStringLiteral("ВЛАДИМИР"), QStringLiteral("ЮРИЙ"),
    QStringLiteral("ВИКТОР"), QStringLiteral("АНАТОЛИЙ"), QStringLiteral("ГЕННАДИЙ"), QStringLiteral("ОЛЕГ"),
};
const std::vector<QString> kFemaleNames = {
    QStringLiteral("АННА"), QStringLiteral("МАРИЯ"), QStringLiteral("ОЛЬГА"), QStringLiteral("ЕЛЕНА"),
    QStringLiteral("ТАТЬЯНА"), QStringLiteral("НАТАЛЬЯ"), QStringLiteral("ГАЛИНА"), QStringLiteral("ВАЛЕНТИНА"),
    QStringLiteral("ЛЮДМИЛА"), QStringLiteral("НИНА"), QStringLiteral("ЗИНАИДА"), QStringLiteral("ЛЮБОВЬ"),
};
const std::vector<QString> kFathers = {
    QStringLiteral("ИВАНОВИЧ"), QStringLiteral("ПЕТРОВИЧ"), QStringLiteral("СЕРГЕЕВИЧ"), QStringLiteral("НИКОЛАЕВИЧ"),
    QStringLiteral("АЛЕКСАНДРОВИЧ"), QStringLiteral("МИХАЙЛОВИЧ"), QStringLiteral("ВЛАДИМИРОВИЧ"), QStringLiteral("ЮРЬЕВИЧ"),
};
const std::vector<QString> kStreets = {
    QStringLiteral("УЛ. ЛЕНИНА"), QStringLiteral("УЛ. МИРА"), QStringLiteral("УЛ. СОВЕТСКАЯ"), QStringLiteral("УЛ. САДОВАЯ"),
    QStringLiteral("УЛ. ШКОЛЬНАЯ"), QStringLiteral("УЛ. ГАГАРИНА"), QStringLiteral("ПР. ПОБЕДЫ"), QStringLiteral("УЛ. НАБЕРЕЖНАЯ"),
};
const std::vector<QString> kDistricts = {
    QStringLiteral("СЕВЕРНЫЙ"), QStringLiteral("ЮЖНЫЙ"), QStringLiteral("ЗАРЕЧНЫЙ"), QStringLiteral("ЛЕСНОЙ"),
};
const std::vector<QString> kVillages = {
    QStringLiteral("П. СЕВЕРНЫЙ"), QStringLiteral("С. ЮЖНОЕ"), QStringLiteral("С. ЗАРЕЧЬЕ"), QStringLiteral("П. ЛЕСНОЙ"),
    QStringLiteral("Д. ОЗЁРНАЯ"), QStringLiteral("С. ПОКРОВКА"),
};
const std::vector<QString> kStages = {
    QStringLiteral("T1N0M0"), QStringLiteral("T2N0M0"), QStringLiteral("T2N1M0"), QStringLiteral("T3N1M0"),
    QStringLiteral("T4N2M1"), QStringLiteral("TISN0M0"),
};

// Makes the feminine form of a surname: "ИЙ" becomes "АЯ", and anything else gets "А" appended, so
// "ИВАНОВ" becomes "ИВАНОВА".
QString feminine(const QString& surname)
{
    if (surname.endsWith(QStringLiteral("ИЙ")))
        return surname.chopped(2) + QStringLiteral("АЯ");
    return surname + QStringLiteral("А");
}

// Every entry of kFathers ends in "ВИЧ", so cutting three letters and adding "ВНА" turns "ЮРЬЕВИЧ"
// into "ЮРЬЕВНА".
QString patronymic(const QString& father, bool male)
{
    if (male)
        return father;
    QString p = father.chopped(3); // "...ВИЧ"
    return p + QStringLiteral("ВНА");
}

// Drug rows held back until the case has its server ID. The two day counts go onto the case and
// stay 0 when the case has no drugs.
struct CaseDrugs {
    std::vector<RecsLS> rows;
    double lastNazn = 0;
    double lastVipis = 0;
};

} // namespace

// The order matters: timestamps are synchronised, then the user logs in, then the dictionaries are
// imported. Only after that are the dictionaries read back for their IDs, which the cases refer
// to.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseArguments(app.arguments());
    const QLocale russian(QLocale::Russian, QLocale::Russia);

    RegisterModel model;
    RegisterClient client(o.host, o.port, model, ClientTimeouts::extended());
    if (!client.ServerTimestampSynchronize())
        fail(QStringLiteral("the server at %1:%2 does not answer").arg(o.host, o.port));
    if (!client.SetUser(o.user, passwordFromFile(o.passwordFile)))
        fail(QStringLiteral("the server refused the account %1").arg(o.user));

    // The import reports failure by throwing; the exception's text becomes the exit message.
    try {
        ReferenceImport(client, QDir(o.dataDir).absolutePath() + QDir::separator(), russian).ImportDictionaries();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    std::printf("dictionaries imported from %s\n", qPrintable(o.dataDir));

    // Only organisations whose DateE is null are taken.
    const std::vector<qint64> moIds = column(client, QStringLiteral("select ID from MO where Date(DateE) is Null"));
    // Doctors: every organisation has referring doctors of its own (a
    // pharmacist chooses the case's organisation, then one of its doctors),
    // and the dispensary has its receiving doctors. No doctor belongs to
    // organisation 0: a real register has none there.
    struct Doctor {
        const char16_t *fam, *im, *ot, *speciality;
    };
    const Doctor referring[] = {
        {u"ПЕТРОВ", u"ИГОРЬ", u"СЕРГЕЕВИЧ", u"ТЕРАПЕВТ"},   {u"КУЗНЕЦОВА", u"ЕЛЕНА", u"ПАВЛОВНА", u"ХИРУРГ"},
        {u"ОРЛОВ", u"АНДРЕЙ", u"НИКОЛАЕВИЧ", u"ГИНЕКОЛОГ"}, {u"СОКОЛОВА", u"МАРИНА", u"ЮРЬЕВНА", u"ТЕРАПЕВТ"},
        {u"ВОЛКОВ", u"ДМИТРИЙ", u"ОЛЕГОВИЧ", u"ХИРУРГ"},    {u"ЗАЙЦЕВА", u"ОЛЬГА", u"ИГОРЕВНА", u"МАММОЛОГ"},
    };
    const Doctor receiving[] = {
        {u"ЯКОВЛЕВА", u"ИРИНА", u"ВИКТОРОВНА", u"ОНКОЛОГ"}, {u"БЕЛОВ", u"ОЛЕГ", u"ИВАНОВИЧ", u"ОНКОЛОГ"},
    };
    const auto addDoctor = [&client](qint64 mo, const Doctor& d) {
        AddDoctorIfMissing(client, mo, QString::fromUtf16(d.fam), QString::fromUtf16(d.im),
                           QString::fromUtf16(d.ot), QString::fromUtf16(d.speciality));
    };
    for (std::size_t k = 0; k < moIds.size(); ++k) {
        // Organisation k gets the referring doctors at positions 2k and 2k+1, counted round the
        // six. So k=0 gets 0 and 1, k=1 gets 2 and 3, k=2 gets 4 and 5, and k=3 gets 0 and 1
        // again.
        addDoctor(moIds[k], referring[2 * k % std::size(referring)]);
        addDoctor(moIds[k], referring[(2 * k + 1) % std::size(referring)]);
    }
    for (const Doctor& d : receiving)
        addDoctor(kDispensaryMO, d);
    // Read back from the server rather than built from the lists above, so it maps each
    // organisation ID to every doctor stored for it. If the query fails the map stays empty and no
    // case gets a doctor.
    std::map<qint64, std::vector<qint64>> doctorsOf;
    if (const auto t = client.ExecuteList(QStringLiteral("select ID, MO from Vrach"))) {
        for (int r = 1; r <= t->rowCount(); ++r)
            doctorsOf[std::stoll(std::string(t->text(r, 1)))].push_back(std::stoll(std::string(t->text(r, 0))));
    }

    const std::vector<qint64> diagnoses = column(client, QStringLiteral("select ID from Diagnose where Code like 'C%'"));
    const std::vector<qint64> podtv = column(client, QStringLiteral("select ID from Podtv"));
    const std::vector<qint64> naprav = column(client, QStringLiteral("select ID from Naprav"));
    std::vector<Drug> drugs;
    // The ordering by l.ID keeps all doses of one drug on consecutive rows, and the grouping below
    // relies on that: it starts a new Drug only when the ID changes.
    if (const auto t = client.ExecuteList(QStringLiteral(
            "select l.ID, d.Doz from LS l inner join LSDoz d on d.Form = l.Form order by l.ID"))) {
        for (int r = 1; r <= t->rowCount(); ++r) {
            const qint64 id = std::stoll(std::string(t->text(r, 0)));
            if (drugs.empty() || drugs.back().id != id)
                drugs.push_back({id, {}});
            drugs.back().doses << QString::fromUtf8(t->text(r, 1));
        }
    }
    // Each of these is later passed to pick, which needs a non-empty vector.
    if (moIds.empty() || diagnoses.empty() || podtv.empty() || naprav.empty() || drugs.empty())
        fail(QStringLiteral("the dictionaries are incomplete"));

    Generator g(o.seed);
    constexpr int kChunk = 1000;
    int written = 0, drugRows = 0;
    QString previousSnils;
    while (written < o.cases) {
        // Cases are sent in chunks of at most kChunk. For 2500 cases the chunks are 1000, 1000 and
        // 500.
        const int n = std::min(kChunk, o.cases - written);
        RegisterBatch cases = client.BatchStart(tables::Recs, kChunk);
        std::vector<CaseDrugs> caseDrugs;
        std::vector<quint64> createdStamps;
        for (int i = 0; i < n; ++i) {
            Recs r;
            // Spreads the cases evenly over four years by position. With 3000 cases, indexes 0 to
            // 749 fall in 2015 and 750 to 1499 in 2016, and index 2999 gives 2999*4/3000 = 3,
            // which is 2018.
            const int year = 2015 + (written + i) * 4 / std::max(o.cases, 1);
            const double registered = g.dayIn(year);
            CalendarTime created = dateValueToCalendar(registered);
            // The creation time falls within working hours, 08:00:00 to 17:59:59, on the
            // registration day.
            created.hour = g.uniform(8, 17);
            created.minute = g.uniform(0, 59);
            created.second = g.uniform(0, 59);
            createdStamps.push_back(packTime(created));

            const bool male = g.chance(0.45);
            const QString surname = g.pick(kMaleSurnames);
            r.setFam(male ? surname : feminine(surname));
            r.setIm(male ? g.pick(kMaleNames) : g.pick(kFemaleNames));
            r.setOt(patronymic(g.pick(kFathers), male));
            r.setSex(male ? QStringLiteral("М") : QStringLiteral("Ж"));
            // A few patients are registered twice, as in the field.
            const QString snils = (!previousSnils.isEmpty() && g.chance(0.02)) ? previousSnils : g.snils();
            previousSnils = snils;
            r.setSS(snils);
            // Two eight-digit numbers make a sixteen-digit policy number.
            r.setPolis(QString::number(g.uniform(10000000, 99999999)) + QString::number(g.uniform(10000000, 99999999)));
            // Days stop at 28, so every month gives a valid date.
            r.setDr(DateValue(double(daysFromCivil(g.uniform(1935, 1990), g.uniform(1, 12), g.uniform(1, 28)))));
            const bool town = g.chance(0.6);
            r.setRegion(town ? QString() : g.pick(kDistricts));
            r.setLocality(town ? QStringLiteral("Г. ЭНСК") : g.pick(kVillages));
            r.setStreet(g.pick(kStreets));
            r.setHouse(QString::number(g.uniform(1, 120)));
            r.setFlat(g.chance(0.6) ? QString::number(g.uniform(1, 200)) : QString());

            const qint64 mo = g.pick(moIds);
            r.setMO(mo);
            r.setMOCreator(mo);
            // An organisation with no stored doctors leaves the case's doctor unset.
            if (const auto doctors = doctorsOf.find(mo); doctors != doctorsOf.end())
                r.setVrachMO(g.pick(doctors->second));
            r.setDateMO(DateValue(registered));
            r.setDSPred(g.pick(diagnoses));
            // 0 means no confirmation.
            r.setPodtv(g.chance(0.7) ? g.pick(podtv) : 0);
            if (g.chance(0.5)) r.setObslRG(DateValue(registered - g.uniform(1, 20)));
            if (g.chance(0.4)) r.setObslUzi(DateValue(registered - g.uniform(1, 20)));
            if (g.chance(0.2)) r.setObslFGDS(DateValue(registered - g.uniform(1, 20)));
            if (g.chance(0.1)) r.setObslKalon(DateValue(registered - g.uniform(1, 20)));
            if (g.chance(0.6)) r.setObslFLG(DateValue(registered - g.uniform(1, 300)));

            // attended stays 0 when the patient never came, and drugs are generated only for
            // attended cases.
            double attended = 0;
            if (g.chance(0.6)) {
                attended = registered + g.uniform(3, 30);
                r.setDateXEB(DateValue(attended));
                r.setDSOkon(g.chance(0.8) ? r.dsPred() : g.pick(diagnoses));
                r.setNaprav(g.pick(naprav));
                r.setStad(g.pick(kStages));
                r.setLechMetod(g.uniform(0, 6));
                if (g.chance(0.25))
                    r.setDateXEBOkon(DateValue(attended + g.uniform(30, 200)));
            }
            const int s = g.uniform(0, 99);
            // Draws 0 to 99: 0 to 84 give status 0, 85 to 89 give status 1, and 90 to 99 give
            // status 2.
            r.setStatus(s < 85 ? 0 : s < 90 ? 1 : 2);

            CaseDrugs cd;
            if (attended != 0 && g.chance(0.7)) {
                // The first prescription comes 1 to 20 days after the visit, and each later one
                // comes 20 to 60 days after the previous one. Because day only grows, lastNazn
                // ends as the latest prescription.
                double day = attended + g.uniform(1, 20);
                for (int k = g.uniform(1, 3); k > 0; --k) {
                    const Drug& d = g.pick(drugs);
                    RecsLS p;
                    p.setDest(d.id);
                    p.setDoz(d.doses[g.uniform(0, int(d.doses.size()) - 1)]);
                    p.setCount(g.uniform(1, 5));
                    p.setDateNazn(DateValue(day));
                    if (g.chance(0.15))
                        p.setDateOkon(DateValue(day + g.uniform(10, 60)));
                    cd.lastNazn = day;
                    cd.rows.push_back(p);
                    if (g.chance(0.6)) {
                        // A dispensing row copies the prescription with its prescription dates
                        // cleared, and is dated 1 to 10 days after it.
                        RecsLS v = p;
                        v.setDateNazn(DateValue());
                        v.setDateOkon(DateValue());
                        v.setDateVipis(DateValue(day + g.uniform(1, 10)));
                        cd.lastVipis = v.dateVipis().days();
                        cd.rows.push_back(v);
                    }
                    day += g.uniform(20, 60);
                }
            }
            // DateValue(0) is stored when the case has no drug rows.
            r.setDateLSLastNazn(DateValue(cd.lastNazn));
            r.setDateLSLastVipis(DateValue(cd.lastVipis));
            cases.Add(r);
            caseDrugs.push_back(std::move(cd));
        }

        // The highest case ID before the send. It is used only when the server returns no IDs, and
        // then the new cases are taken to hold the next n IDs in order.
        const std::vector<qint64> before = column(client, QStringLiteral("select coalesce(max(ID), 0) from Recs"));
        std::vector<qint64> ids;
        if (!client.BatchSend(cases, &ids))
            fail(QStringLiteral("the server refused a batch of cases"));
        if (ids.size() != std::size_t(n)) { // all rows OK and no IDs given back: they follow the old maximum
            ids.clear();
            for (int i = 1; i <= n; ++i)
                ids.push_back(before.front() + i);
        }

        // Adds are stamped with the present time; the demo's cases were
        // registered over past years, so their stamps are set afterwards.
        QString stamps = QStringLiteral("update Recs set Created = case ID");
        for (int i = 0; i < n; ++i)
            stamps += QStringLiteral(" when %1 then %2").arg(ids[std::size_t(i)]).arg(createdStamps[std::size_t(i)]);
        stamps += QStringLiteral(" end where ID between %1 and %2").arg(ids.front()).arg(ids.back());
        if (!client.Execute(stamps) || !client.Execute(QStringLiteral(
                "update Recs set Modified = Created where ID between %1 and %2").arg(ids.front()).arg(ids.back())))
            fail(QStringLiteral("the server refused to date the demo cases"));

        // Drug rows can be sent only now, because each row's Source must hold its case's ID, which
        // is known only after the case batch.
        RegisterBatch links = client.BatchStart(tables::RecsLS, kChunk);
        for (int i = 0; i < n; ++i) {
            for (RecsLS& l : caseDrugs[std::size_t(i)].rows) {
                l.setSource(ids[std::size_t(i)]);
                links.Add(l);
                ++drugRows;
            }
        }
        // A chunk whose cases have no drugs sends no drug batch at all.
        if (links.count() > 0 && !client.BatchSend(links))
            fail(QStringLiteral("the server refused a batch of drug records"));
        written += n;
    }
    std::printf("%d cases and %d drug records written\n", written, drugRows);
    // Closes the server session before the process exits.
    client.SessionClose();
    return 0;
}
