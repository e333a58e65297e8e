/*
 * Serves the drug pages from the register, through the client the stored callable returns at each
 * call. Lookups and reads only query. Each of the three writes is followed by
 * recomputeSummaryDates, then by the change callback, in that order, so a listener reading the
 * case sees the updated dates. storedSummaryDates derives the two dates from the case's stored
 * RecsLS rows, and recomputeSummaryDates writes them into the Recs row only when they differ.
 */
#include "client/model/drug_store.h"

#include "client/model/ls.h"
#include "client/model/recs.h"
#include "client/model/register_client.h"

#include <algorithm>

namespace kantira {

namespace {

// Prescriptions are the rows whose DateVipis equals the empty text bound as the second value.
const QString kPrescriptionList =
    QStringLiteral("select r.ID, Date(r.DateNazn), Date(r.DateOkon), ls.Name, Doz, Count from RecsLS r inner "
                   "join ls on r.Dest = ls.ID  where r.Source = ? and DateVipis = ?");
// Dispensings are the same case's rows whose DateVipis is not that empty text, so together the two
// lists hold every row joined to a drug.
const QString kDispensingList =
    QStringLiteral("select r.ID, Date(r.DateVipis), ls.Name, Doz, Count from RecsLS r inner join ls on r.Dest = "
                   "ls.ID where r.Source = ? and DateVipis <> ?");

} // namespace

DrugStore::DrugStore(std::function<RegisterClient*()> client, std::function<void(qint64)> changed)
    : m_client(std::move(client)), m_changed(std::move(changed))
{
}

void DrugStore::notifyChanged(qint64 caseId)
{
    if (m_changed)
        m_changed(caseId);
}

DrugLookup DrugStore::drugByName(const QString& name)
{
    RegisterClient* c = client();
    return c ? findDrug(*c, name) : DrugLookup{};
}

qint64 DrugStore::doseId(const QString& doz)
{
    RegisterClient* c = client();
    // -1, not 0, means no dose, also when there is no client.
    return c ? findDoseId(*c, doz) : -1;
}

std::optional<QString> DrugStore::drugName(qint64 id)
{
    RegisterClient* c = client();
    LS drug;
    // A non-positive ID is not sent. A read that succeeds but leaves ID 0 or below also counts as
    // no drug.
    if (!c || id <= 0 || !c->Retrieve(id, drug) || drug.id() <= 0)
        return std::nullopt;
    return drug.name();
}

std::optional<TableResult> DrugStore::LoadDrugList(DrugListKind kind, qint64 caseId)
{
    RegisterClient* c = client();
    if (!c)
        return std::nullopt;
    const QString& sql = kind == DrugListKind::Prescriptions ? kPrescriptionList : kDispensingList;
    // The case ID fills the Source test and the empty text fills the DateVipis test.
    return optionalOf(c->ExecuteList(RegisterClient::inlinedWhere(sql, {QVariant(caseId), QVariant(QString(""))})));
}

bool DrugStore::hasDispensing(qint64 caseId)
{
    RegisterClient* c = client();
    if (!c)
        return false;
    const RegisterResult<std::vector<qint64>> ids = c->DestGetJoined(caseId, QStringLiteral("Date(DateVipis) is not Null"));
    return ids && !ids->empty();
}

RegisterResult<RecsLS> DrugStore::readRecord(qint64 id)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    RecsLS r;
    if (const RegisterResult<void> read = c->Retrieve(id, r); !read)
        return Unexpected{read.error()};
    return r;
}

RegisterResult<qint64> DrugStore::addRecord(qint64 caseId, qint64 drugId, RecsLS& record)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    // The result is kept and returned only after the dates are recomputed and the listener
    // notified.
    RegisterResult<qint64> id = c->ManyAdd(caseId, drugId, record);
    recomputeSummaryDates(caseId);
    notifyChanged(caseId);
    return id;
}

RegisterResult<void> DrugStore::updateRecord(RecsLS& record)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    RegisterResult<void> updated = c->Update(record);
    // The case is taken from the record's own Source.
    recomputeSummaryDates(record.source());
    notifyChanged(record.source());
    return updated;
}

RegisterResult<void> DrugStore::deleteRecord(qint64 caseId, qint64 id)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    RegisterResult<void> deleted = c->Delete(tables::RecsLS, id);
    recomputeSummaryDates(caseId);
    notifyChanged(caseId);
    return deleted;
}

std::optional<SummaryDates> DrugStore::storedSummaryDates(qint64 caseId)
{
    RegisterClient* c = client();
    if (!c || caseId <= 0)
        return std::nullopt;
    // A lost reply is no list: the dates are not cleared on it.
    const RegisterResult<std::vector<RecsLS>> rows = c->FillMany(caseId);
    if (!rows)
        return std::nullopt;
    SummaryDates d;
    // A dispensed row counts only towards lastVipis, so its prescription date never raises
    // lastNazn.
    for (const RecsLS& r : *rows) {
        if (!r.dateVipis().isNull())
            d.lastVipis = std::max(d.lastVipis, r.dateVipis());
        else
            d.lastNazn = std::max(d.lastNazn, r.dateNazn());
    }
    return d;
}

bool DrugStore::recomputeSummaryDates(qint64 caseId)
{
    RegisterClient* c = client();
    const std::optional<SummaryDates> d = storedSummaryDates(caseId);
    if (!c || !d)
        return false;
    Recs r;
    if (!c->Retrieve(caseId, r) || r.id() <= 0)
        return false;
    // Unchanged dates return true without a write.
    if (r.dateLSLastNazn() == d->lastNazn && r.dateLSLastVipis() == d->lastVipis)
        return true;
    r.setDateLSLastNazn(d->lastNazn);
    r.setDateLSLastVipis(d->lastVipis);
    // Only the two date columns are written, so other fields of the case are not sent back.
    return c->Update(r, {QStringLiteral("DateLSLastNazn"), QStringLiteral("DateLSLastVipis")}).ok();
}

} // namespace kantira
