// What the drug pages ask of the register: the two lists of a case's drug
// records, one record by ID, adding, updating and deleting a record, and the
// case's two summary dates. The summary dates are recomputed from the
// server's rows after every change, so they hold the latest prescription and
// dispensing date whatever order records were entered, edited or deleted in:
// the list's filters and the monthly beneficiary lists rely on them.
#pragma once

#include "client/model/case_lookups.h"
#include "client/model/recs_ls.h"
#include "client/model/register_error.h"
#include "common/table_result.h"

#include <functional>
#include <optional>

namespace kantira {

class RegisterClient;

enum class DrugListKind { Prescriptions, Dispensings };

struct SummaryDates {
    DateValue lastNazn;  // null: no prescription with a date
    DateValue lastVipis; // null: no dispensing
};

class DrugStore {
public:
    // `changed` hears of each case whose drug records were added to,
    // updated or deleted from (also when the register refused).
    explicit DrugStore(std::function<RegisterClient*()> client, std::function<void(qint64 caseId)> changed = {});
    virtual ~DrugStore() = default;

    // The drug pages' lookups; without a client nothing is found.
    DrugLookup drugByName(const QString& name);
    // The first dose record with this text; -1 when none.
    qint64 doseId(const QString& doz);
    // The name of drug `id`; nullopt when there is none.
    std::optional<QString> drugName(qint64 id);

    // The list shown on the page of that kind: ID, dates, drug name, dose,
    // quantity; nullopt when no table came back.
    std::optional<TableResult> LoadDrugList(DrugListKind kind, qint64 caseId);
    // Whether the case has a record with a dispensing date. The register
    // stores an empty date as empty text, so the test goes through Date().
    bool hasDispensing(qint64 caseId);
    // The record of that ID; fails with NotFound when the server has none.
    RegisterResult<RecsLS> readRecord(qint64 id);

    // Each change recomputes the case's summary dates afterwards, also when
    // the server refused it (the dates then follow what is stored).
    // The new ID. Every field of `record` is sent at once.
    virtual RegisterResult<qint64> addRecord(qint64 caseId, qint64 drugId, RecsLS& record);
    virtual RegisterResult<void> updateRecord(RecsLS& record);
    virtual RegisterResult<void> deleteRecord(qint64 caseId, qint64 id);

    // The latest dates among the case's stored drug records: prescriptions are
    // the records without a dispensing date.
    std::optional<SummaryDates> storedSummaryDates(qint64 caseId);
    // Writes them into the case; false when the rows could not be read or the
    // case was not updated.
    bool recomputeSummaryDates(qint64 caseId);

private:
    RegisterClient* client() const { return m_client ? m_client() : nullptr; }
    void notifyChanged(qint64 caseId);

    std::function<RegisterClient*()> m_client;
    std::function<void(qint64)> m_changed;
};

} // namespace kantira
