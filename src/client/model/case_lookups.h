// The editor's reference lookups as logic over the register client: the
// diagnosis of a typed code, drugs and their doses, doctors in their
// one-line form and back, medical organisations by ID and by name, and the
// suggestion and dictionary lists filled when the main window is created.
// Every call is one synchronous request (or two) to the server; nothing is
// cached. A value not found gives the ID -1.
#pragma once

#include "client/model/register_client.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace kantira {

// The oncology dispensary's organisation: its doctors receive the cases.
inline constexpr qint64 kDispensaryMO = 15;

// The label of a code the dictionary does not hold.
QString unknownDiagnosisText();

struct DiagnosisLookup {
    qint64 id = -1; // -1: not in the dictionary
    QString code;
    QString desc;
    bool found() const { return id >= 0; }
};

// The first diagnosis whose Code equals `code` exactly.
DiagnosisLookup LookupDiagnosis(RegisterClient& client, const QString& code);
// The diagnosis of that ID; not found for 0.
DiagnosisLookup diagnosisById(RegisterClient& client, qint64 id);

// The stage and referral panel follows a final diagnosis whose code begins
// with the Latin capital C (the Cyrillic С looks the same and does not count).
bool showsStagePanel(const QString& code);

struct DrugLookup {
    qint64 id = -1;    // -1: no drug of that name
    QStringList doses; // every dose of the drug's dosage form, server order
};

// The first drug named `name`, and the doses recorded for its form.
DrugLookup findDrug(RegisterClient& client, const QString& name);
// The first dose record with this text, whatever its form; -1 when none.
qint64 findDoseId(RegisterClient& client, const QString& doz);

// "ИВАНОВ И. И., ХИРУРГ"; an empty first name or patronymic leaves its
// initial empty.
QString FormatDoctorName(const QString& fam, const QString& im, const QString& ot, const QString& speciality);
// The doctor texts of an organisation's doctors, in server order.
QStringList FillDoctorList(RegisterClient& client, qint64 mo);
// The doctor text of a doctor; nullopt when there is no such doctor (also 0).
std::optional<QString> doctorTextById(RegisterClient& client, qint64 id);
// The ID of the doctor of organisation `mo` (the case's) whose surname is
// the text's first blank-separated part and whose initials are the first
// characters of the second and third; 0 when the text has fewer than three
// parts or no doctor matches.
qint64 ResolveDoctorId(RegisterClient& client, qint64 mo, const QString& doctorText);
// Adds the doctor unless one with all five values exists; failures are not
// reported.
void AddDoctorIfMissing(RegisterClient& client, qint64 mo, const QString& fam, const QString& im,
                        const QString& ot, const QString& speciality);

// The name of organisation `id`; nullopt when not found.
std::optional<QString> moNameById(RegisterClient& client, qint64 id);
// The ID of the organisation named `name`; nullopt when not found.
std::optional<qint64> moIdByName(RegisterClient& client, const QString& name);
// The ID of the organisation named `name` when found and not the user's own
// `currentMO`; otherwise 0.
qint64 ResolveSelectedMO(RegisterClient& client, const QString& name, qint64 currentMO);

// The lists of the case and drug pages, as shown: the dictionaries of
// organisations, drugs and doctors and the name and address suggestions
// sorted, the confirmation and referral kinds in server order (their
// position is what a case stores).
struct EditorLists {
    QStringList mo, podtv, naprav, drugs;
    QStringList fam, im, ot, region, locality, street;
    QStringList doctorsXEB, doctorsMO;
    std::map<qint64, QString> moNames; // the organisations' names by ID
};
EditorLists loadEditorLists(RegisterClient& client, qint64 currentMO);

// Sorts for display: by the user's locale, case-insensitively.
void sortForDisplay(QStringList& list);

} // namespace kantira
