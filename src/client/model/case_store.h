// What the case editor asks of the register: read, add, update and delete
// a case, the duplicate-SNILS notice, a case opened with the names its IDs
// stand for, the lookups of the case pages, and the store of its drug
// records. It is the editor's only way to the register: the program's store runs
// over the session's register client; tests use a real server and may
// refuse writes in a subclass.
#pragma once

#include "client/model/case_lookups.h"
#include "client/model/drug_store.h"
#include "client/model/recs.h"
#include "client/model/register_error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kantira {

class RegisterClient;

// A case as the editor shows it: the record and what its IDs name.
struct OpenedCase {
    Recs record;
    std::optional<QString> organisation; // the name of record.mo()
    QStringList organisationDoctors;     // the doctor texts of record.mo(), sorted for display
    std::optional<QString> referringDoctor;  // VrachMO's doctor text
    std::optional<QString> dispensaryDoctor; // VrachXEB's doctor text
    DiagnosisLookup presumedDiagnosis;       // DSPred
    DiagnosisLookup finalDiagnosis;          // DSOkon
};

class CaseStore {
public:
    // `client` gives the client in use at each call (nullptr: not connected);
    // `currentMO` the organisation of the logged-in user.
    CaseStore(std::function<RegisterClient*()> client, std::function<qint64()> currentMO);
    virtual ~CaseStore() = default;

    qint64 currentMO() const { return m_currentMO ? m_currentMO() : 0; }

    // The case of that ID; fails with NotFound when the server has none.
    virtual RegisterResult<Recs> readCase(qint64 id);
    // The case of that ID with its names resolved in three requests (the
    // record, its names, its organisation's doctors); fails as readCase.
    RegisterResult<OpenedCase> openCase(qint64 id);
    // The new ID.
    virtual RegisterResult<qint64> insertCase(Recs& record);
    // Every simple field.
    virtual RegisterResult<void> updateCase(Recs& record);
    // The case and its drug records (RecsLS rows whose Source it is): all
    // of them or, when the register refuses any part, none.
    RegisterResult<void> deleteCaseWithDrugs(qint64 id);
    // "" when no case holds the SNILS.
    virtual QString sameSnilsNotice(const QString& snils);

    // The lookups of the case pages; without a client nothing is found.
    // The name of organisation `id`.
    std::optional<QString> organisationName(qint64 id);
    // The ID of the organisation named `name`; 0 when none.
    qint64 organisationId(const QString& name);
    // The organisation a case is written with when `name` is chosen: its ID,
    // 0 when not found or the user's own.
    qint64 organisationToWrite(const QString& name);
    // The doctor texts of organisation `mo`, sorted for display; none for 0.
    QStringList doctorsOf(qint64 mo);
    // The ID of organisation `mo`'s doctor shown as `doctorText`; 0 when none.
    qint64 doctorIdOf(qint64 mo, const QString& doctorText);
    DiagnosisLookup diagnosisByCode(const QString& code);
    // The dictionary and suggestion lists of the case and drug pages.
    std::optional<EditorLists> lookupLists();
    // The drug records of the cases, over the same register; `changed` hears
    // of each case whose drug records were changed.
    std::unique_ptr<DrugStore> makeDrugStore(std::function<void(qint64 caseId)> changed) const;

protected:
    // The case's own row, once its drug records are gone.
    virtual RegisterResult<void> deleteCaseRow(RegisterClient& client, qint64 id);

private:
    RegisterClient* client() const { return m_client ? m_client() : nullptr; }

    std::function<RegisterClient*()> m_client;
    std::function<qint64()> m_currentMO;
};

} // namespace kantira
