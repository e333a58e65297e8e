/*
 * Gives the case editor its reads and writes to the register, each through whichever client the
 * stored callable returns at that moment. No client means a NotSent failure, a blank lookup or 0.
 * openCase builds on readCase, resolves the record's IDs to names in one extra query and adds the
 * organisation's doctor list. deleteCaseWithDrugs removes the drug records in one batch before the
 * case row, and re-adds them if any later step fails.
 */
#include "client/model/case_store.h"

#include "client/model/register_client.h"
#include "client/model/recs_ls.h"
#include "client/query/duplicate_snils_notice.h"

#include <algorithm>

namespace kantira {

namespace {

// Adds the rows back under their own IDs; a row still there is refused by
// the register and stays as it is.
void putBack(RegisterClient& client, const std::vector<RecsLS>& drugs)
{
    // With no rows there is nothing to re-add, so no batch is sent.
    if (drugs.empty())
        return;
    RegisterBatch batch = client.BatchStart(tables::RecsLS, 0);
    for (const RecsLS& d : drugs)
        batch.Add(d, true);
    // Nothing more can be done when this is refused too.
    static_cast<void>(client.BatchSend(batch));
}

} // namespace

// Both callables are kept, not called here, so each later call reaches the client that is current
// at that time.
CaseStore::CaseStore(std::function<RegisterClient*()> client, std::function<qint64()> currentMO)
    : m_client(std::move(client)), m_currentMO(std::move(currentMO))
{
}

RegisterResult<Recs> CaseStore::readCase(qint64 id)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    Recs r;
    if (const RegisterResult<void> read = c->Retrieve(id, r); !read)
        return Unexpected{read.error()};
    return r;
}

RegisterResult<OpenedCase> CaseStore::openCase(qint64 id)
{
    // Goes through the virtual readCase, so a subclass's reading also decides whether the case
    // opens.
    RegisterResult<Recs> r = readCase(id);
    if (!r)
        return Unexpected{r.error()};
    // The client is asked for again because readCase fetched its own.
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    OpenedCase opened;
    opened.record = *r;
    // The names of the record's IDs in one query: a row always comes back,
    // a missing name as NULL.
    const QString sql = QStringLiteral(
        "select m.ID, m.Name, vm.ID, vm.Fam, vm.Im, vm.Ot, vm.Spec, vx.ID, vx.Fam, vx.Im, vx.Ot, vx.Spec, "
        "dp.ID, dp.Code, dp.\"Desc\", dk.ID, dk.Code, dk.\"Desc\" from (select 1) "
        "left join MO m on m.ID = ? left join Vrach vm on vm.ID = ? left join Vrach vx on vx.ID = ? "
        "left join Diagnose dp on dp.ID = ? left join Diagnose dk on dk.ID = ?");
    // Without them the case still opens, its names blank.
    const std::optional<TableResult> t = optionalOf(c->ExecuteList(RegisterClient::inlinedWhere(
        sql, {QVariant(r->mo()), QVariant(r->vrachMO()), QVariant(r->vrachXEB()), QVariant(r->dsPred()),
              QVariant(r->dsOkon())})));
    // Rows are 1-based. With no reply or no row, every name stays empty and both diagnoses stay
    // default.
    if (t && t->rowCount() == 1) {
        const auto text = [&t](int col) {
            const std::string_view v = t->text(1, col);
            return QString::fromUtf8(v.data(), qsizetype(v.size()));
        };
        // A left join with no match gives a NULL ID. An empty ID cell also counts as not found, so
        // its name columns are never read.
        const auto found = [&t](int idCol) { return !t->isNull(1, idCol) && !t->text(1, idCol).empty(); };
        if (found(0))
            opened.organisation = text(1);
        const auto doctor = [&](int col) -> std::optional<QString> {
            if (!found(col))
                return std::nullopt;
            // For the referring doctor, col 2 is vm.ID, and cols 3 to 6 are Fam, Im, Ot and Spec.
            return FormatDoctorName(text(col + 1), text(col + 2), text(col + 3), text(col + 4));
        };
        opened.referringDoctor = doctor(2);
        opened.dispensaryDoctor = doctor(7);
        const auto diagnosis = [&](int col) {
            DiagnosisLookup d;
            if (found(col)) {
                // Cols 12 to 14 are dp.ID, Code and Desc for the presumed diagnosis, and cols 15
                // to 17 are the same for the final one.
                d.id = text(col).toLongLong();
                d.code = text(col + 1);
                d.desc = text(col + 2);
            }
            return d;
        };
        opened.presumedDiagnosis = diagnosis(12);
        opened.finalDiagnosis = diagnosis(15);
    }
    // This is the third request. doctorsOf returns an empty list when mo() is 0 or below.
    opened.organisationDoctors = doctorsOf(r->mo());
    return opened;
}

RegisterResult<qint64> CaseStore::insertCase(Recs& record)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    return c->Add(record);
}

RegisterResult<void> CaseStore::updateCase(Recs& record)
{
    RegisterClient* c = client();
    if (!c)
        return failureOf(RegisterError::Reason::NotSent);
    return c->Update(record);
}

RegisterResult<void> CaseStore::deleteCaseWithDrugs(qint64 id)
{
    RegisterClient* c = client();
    // A non-positive ID is rejected before any request is made, with the same reason as a missing
    // client.
    if (!c || id <= 0)
        return failureOf(RegisterError::Reason::NotSent);
    // A batch holds the rows of one table: the drug records go in one batch
    // (one transaction), then the case; a case the register keeps gets its
    // drug records back under their own IDs.
    const RegisterResult<std::vector<RecsLS>> read = c->FillMany(id);
    // If the drug rows can't be read, nothing has been deleted yet, so the read error is returned.
    if (!read)
        return Unexpected{read.error()};
    const std::vector<RecsLS>& drugs = *read;
    if (!drugs.empty()) {
        RegisterBatch batch = c->BatchStart(tables::RecsLS, 0);
        for (const RecsLS& d : drugs)
            batch.Delete(d.id());
        std::vector<qint64> answers;
        const RegisterResult<void> sent = c->BatchSend(batch, &answers);
        // Any answer other than 200 or 304 counts as a refusal, and the first such answer is kept.
        const auto refusal = std::find_if(answers.begin(), answers.end(), [](qint64 a) { return a != 200 && a != 304; });
        if (!sent || refusal != answers.end()) {
            // Every read row is sent back, including rows that were never deleted. putBack relies
            // on the register refusing those.
            putBack(*c, drugs);
            if (!sent)
                return Unexpected{sent.error()};
            // The refusing answer is passed on as the failure's number.
            return failureOf(RegisterError::Reason::Refused, int(*refusal));
        }
    }
    // With no drug rows this is the only write. If it fails, putBack does nothing.
    RegisterResult<void> deleted = deleteCaseRow(*c, id);
    if (!deleted)
        putBack(*c, drugs);
    return deleted;
}

RegisterResult<void> CaseStore::deleteCaseRow(RegisterClient& client, qint64 id)
{
    return client.Delete(tables::Recs, id);
}

QString CaseStore::sameSnilsNotice(const QString& snils)
{
    RegisterClient* c = client();
    if (!c)
        return {};
    return query::DuplicateSnilsNotice(snils, [c](const QString& q) { return optionalOf(c->ExecuteList(q)); });
}

std::optional<QString> CaseStore::organisationName(qint64 id)
{
    RegisterClient* c = client();
    return c ? moNameById(*c, id) : std::nullopt;
}

qint64 CaseStore::organisationId(const QString& name)
{
    RegisterClient* c = client();
    // Both a missing name and a missing client give 0.
    return c ? moIdByName(*c, name).value_or(0) : 0;
}

qint64 CaseStore::organisationToWrite(const QString& name)
{
    RegisterClient* c = client();
    return c ? ResolveSelectedMO(*c, name, currentMO()) : 0;
}

QStringList CaseStore::doctorsOf(qint64 mo)
{
    RegisterClient* c = client();
    // Without a client, or for mo 0 or below, the empty list is still sorted and returned.
    QStringList doctors = c && mo > 0 ? FillDoctorList(*c, mo) : QStringList();
    sortForDisplay(doctors);
    return doctors;
}

qint64 CaseStore::doctorIdOf(qint64 mo, const QString& doctorText)
{
    RegisterClient* c = client();
    return c ? ResolveDoctorId(*c, mo, doctorText) : 0;
}

DiagnosisLookup CaseStore::diagnosisByCode(const QString& code)
{
    RegisterClient* c = client();
    return c ? LookupDiagnosis(*c, code) : DiagnosisLookup{};
}

std::optional<EditorLists> CaseStore::lookupLists()
{
    RegisterClient* c = client();
    if (!c)
        return std::nullopt;
    return loadEditorLists(*c, currentMO());
}

std::unique_ptr<DrugStore> CaseStore::makeDrugStore(std::function<void(qint64)> changed) const
{
    // The new store gets the same client callable, so it follows the same connection as this
    // store.
    return std::make_unique<DrugStore>(m_client, std::move(changed));
}

} // namespace kantira
