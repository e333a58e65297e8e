/*
 * Answers the editor's reference questions by querying the register client directly: each function
 * builds a record or list request, checks that it succeeded and returned a positive ID, and maps
 * the record to the small result the editor needs. Doctors travel as one line of text built by
 * FormatDoctorName and are matched back by surname and initials. loadEditorLists fills every
 * dictionary and suggestion list in one pass and sorts those shown alphabetically.
 */
#include "client/model/case_lookups.h"

#include "client/model/diagnose.h"
#include "client/model/ls.h"
#include "client/model/ls_doz.h"
#include "client/model/mo.h"
#include "client/model/record_operations.h"
#include "client/model/vrach.h"

#include <QCollator>

#include <algorithm>

namespace kantira {

QString unknownDiagnosisText()
{
    return QStringLiteral("Данного диагноза не существует");
}

DiagnosisLookup LookupDiagnosis(RegisterClient& client, const QString& code)
{
    Diagnose d;
    DiagnosisLookup out;
    // The lookup needs both a successful request and a positive ID; otherwise it keeps ID -1.
    if (client.Retrieve(QStringLiteral("Code = ?"), {code}, d) && d.id() > 0) {
        out.id = d.id();
        out.code = d.code();
        out.desc = d.desc();
    }
    return out;
}

DiagnosisLookup diagnosisById(RegisterClient& client, qint64 id)
{
    Diagnose d;
    DiagnosisLookup out;
    // ID 0 skips the request entirely.
    if (id != 0 && client.Retrieve(id, d) && d.id() > 0) {
        out.id = d.id();
        out.code = d.code();
        out.desc = d.desc();
    }
    return out;
}

bool showsStagePanel(const QString& code)
{
    return !code.isEmpty() && code.front() == QLatin1Char('C');
}

DrugLookup findDrug(RegisterClient& client, const QString& name)
{
    LS drug;
    DrugLookup out;
    if (!client.Retrieve(QStringLiteral("Name = ?"), {name}, drug) || drug.id() <= 0)
        return out;
    out.id = drug.id();
    // Doses are selected by the drug's dosage form, not by the drug, so drugs sharing a form share
    // the list.
    ColumnValuesToList(client, tables::LSDoz, out.doses, QStringLiteral("Doz"),
                       RegisterClient::inlinedWhere(QStringLiteral("Form = ?"), {drug.form()}), false);
    return out;
}

qint64 findDoseId(RegisterClient& client, const QString& doz)
{
    LSDoz dose;
    if (client.Retrieve(QStringLiteral("Doz = ?"), {doz}, dose) && dose.id() > 0)
        return dose.id();
    return -1;
}

QString FormatDoctorName(const QString& fam, const QString& im, const QString& ot, const QString& speciality)
{
    // The speciality follows after "., ", so the text splits on blanks into surname, two initials
    // and the speciality.
    return fam + QLatin1Char(' ') + im.left(1) + QStringLiteral(". ") + ot.left(1) + QStringLiteral("., ") + speciality;
}

QStringList FillDoctorList(RegisterClient& client, qint64 mo)
{
    QStringList out;
    const RegisterResult<std::vector<Vrach>> doctors = client.RetrieveList<Vrach>(QStringLiteral("MO = ?"), {mo});
    if (!doctors)
        return out; // no choice offered rather than a wrong one
    for (const Vrach& v : *doctors) {
        const QString text = FormatDoctorName(v.fam(), v.im(), v.ot(), v.spec());
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

std::optional<QString> doctorTextById(RegisterClient& client, qint64 id)
{
    Vrach v;
    if (id <= 0 || !client.Retrieve(id, v) || v.id() <= 0)
        return std::nullopt;
    return FormatDoctorName(v.fam(), v.im(), v.ot(), v.spec());
}

qint64 ResolveDoctorId(RegisterClient& client, qint64 mo, const QString& doctorText)
{
    // Splitting "ИВАНОВ И. И., ХИРУРГ" gives ИВАНОВ, "И.", "И.," and ХИРУРГ; only the first letter
    // of parts two and three is compared, and the speciality is ignored.
    const QStringList parts = doctorText.split(QLatin1Char(' '));
    if (parts.size() < 3)
        return 0;
    Vrach v;
    const QString where = QStringLiteral("mo = ? and fam = ? and substr(im, 1, 1) = ? and substr(ot, 1, 1) = ?");
    // A failed request gives 0; a found doctor's ID is returned as it is.
    if (!client.Retrieve(where, {mo, parts[0], parts[1].left(1), parts[2].left(1)}, v))
        return 0;
    return v.id();
}

void AddDoctorIfMissing(RegisterClient& client, qint64 mo, const QString& fam, const QString& im,
                        const QString& ot, const QString& speciality)
{
    Vrach v;
    // A match on all five columns means the doctor is already listed, so nothing is added.
    if (client.Retrieve(QStringLiteral("MO = ? and Fam = ? and Im = ? and Ot = ? and Spec = ?"),
                        {mo, fam, im, ot, speciality}, v))
        return;
    Vrach added;
    added.setMO(int(mo));
    added.setFam(fam);
    added.setIm(im);
    added.setOt(ot);
    added.setSpec(speciality);
    // Only a suggestion for the next time: a refusal leaves the list as it was.
    static_cast<void>(client.Add(added));
}

std::optional<QString> moNameById(RegisterClient& client, qint64 id)
{
    MO mo;
    if (!client.Retrieve(QStringLiteral("ID = ?"), {id}, mo) || mo.id() <= 0)
        return std::nullopt;
    return mo.name();
}

std::optional<qint64> moIdByName(RegisterClient& client, const QString& name)
{
    MO mo;
    if (!client.Retrieve(QStringLiteral("name = ?"), {name}, mo) || mo.id() <= 0)
        return std::nullopt;
    return mo.id();
}

qint64 ResolveSelectedMO(RegisterClient& client, const QString& name, qint64 currentMO)
{
    const std::optional<qint64> id = moIdByName(client, name);
    // E.g. the user's own organisation and a name not found both give 0.
    return id && *id != currentMO ? *id : 0;
}

void sortForDisplay(QStringList& list)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps entries that the collator calls equal, such as ones differing only in
    // case, in their server order.
    std::stable_sort(list.begin(), list.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

EditorLists loadEditorLists(RegisterClient& client, qint64 currentMO)
{
    EditorLists l;
    const QString none;
    ColumnValuesToList(client, tables::MO, l.mo, QStringLiteral("Name"), none, false);
    ColumnValuesToList(client, tables::Podtv, l.podtv, QStringLiteral("Name"), none, false);
    ColumnValuesToList(client, tables::Naprav, l.naprav, QStringLiteral("Name"), none, false);
    ColumnValuesToList(client, tables::LS, l.drugs, QStringLiteral("Name"), none, false);
    // The name and address suggestion lists all come from tables::Recs, one column each.
    const std::pair<QStringList*, const char*> suggestions[] = {
        {&l.fam, "Fam"}, {&l.im, "Im"}, {&l.ot, "Ot"},
        {&l.region, "Region"}, {&l.locality, "Locality"}, {&l.street, "Street"},
    };
    for (const auto& [list, field] : suggestions)
        ColumnValuesToList(client, tables::Recs, *list, QLatin1String(field), none, true);
    if (const auto t = client.ExecuteList(QStringLiteral("select ID, Name from MO"))) {
        // Rows are read from 1 to rowCount, with column 0 as the ID and column 1 as the name; an
        // ID text that does not parse maps to 0.
        for (int row = 1; row <= t->rowCount(); ++row) {
            const std::string_view id = t->text(row, 0);
            const std::string_view name = t->text(row, 1);
            l.moNames[QByteArray(id.data(), qsizetype(id.size())).toLongLong()] =
                QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
    }
    // The dispensary's doctors and the doctors of the user's organisation are loaded as separate
    // lists.
    l.doctorsXEB = FillDoctorList(client, kDispensaryMO);
    l.doctorsMO = FillDoctorList(client, currentMO);
    // The sort runs last, after every list is filled; podtv and naprav are left out.
    for (QStringList* sorted : {&l.mo, &l.drugs, &l.fam, &l.im, &l.ot, &l.region, &l.locality, &l.street,
                                &l.doctorsXEB, &l.doctorsMO})
        sortForDisplay(*sorted);
    return l;
}

} // namespace kantira
