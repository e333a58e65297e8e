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
    if (drugs.empty())
        return;
    RegisterBatch batch = client.BatchStart(tables::RecsLS, 0);
    for (const RecsLS& d : drugs)
        batch.Add(d, true);
    // Nothing more can be done when this is refused too.
    static_cast<void>(client.BatchSend(batch));
}

} // namespace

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

RegisterResult<qint64> CaseStore::addCase(Recs& record)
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
    if (!c || id <= 0)
        return failureOf(RegisterError::Reason::NotSent);
    // A batch holds the rows of one table: the drug records go in one batch
    // (one transaction), then the case; a case the register keeps gets its
    // drug records back under their own IDs.
    const RegisterResult<TableResult> ids = c->ExecuteList(RegisterClient::inlineParameters(
        QStringLiteral("select ID from RecsLS where Source = ?"), {QVariant(id)}));
    if (!ids)
        return Unexpected{ids.error()};
    const std::vector<RecsLS> drugs = c->FillMany(id);
    // FillMany cannot tell an empty answer from a failed one.
    if (int(drugs.size()) != ids->rowCount())
        return failureOf(RegisterError::Reason::Unreadable, 200);
    if (!drugs.empty()) {
        RegisterBatch batch = c->BatchStart(tables::RecsLS, 0);
        for (const RecsLS& d : drugs)
            batch.Delete(d.id());
        std::vector<qint64> answers;
        const RegisterResult<void> sent = c->BatchSend(batch, &answers);
        const auto refusal = std::find_if(answers.begin(), answers.end(), [](qint64 a) { return a != 200 && a != 304; });
        if (!sent || refusal != answers.end()) {
            putBack(*c, drugs);
            if (!sent)
                return Unexpected{sent.error()};
            return failureOf(RegisterError::Reason::Refused, int(*refusal));
        }
    }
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

} // namespace kantira
