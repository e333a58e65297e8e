#include "client/model/case_store.h"

#include "client/model/register_client.h"
#include "client/sql/duplicate_snils_notice.h"

namespace kantira {

CaseStore::CaseStore(std::function<RegisterClient*()> client, std::function<qint64()> currentMO)
    : m_client(std::move(client)), m_currentMO(std::move(currentMO))
{
}

std::optional<Recs> CaseStore::readCase(qint64 id)
{
    RegisterClient* c = client();
    Recs r;
    if (!c || id <= 0 || !c->Retrieve(id, r) || r.id() <= 0)
        return std::nullopt;
    return r;
}

qint64 CaseStore::addCase(Recs& record)
{
    RegisterClient* c = client();
    return c ? c->Add(record) : 0;
}

bool CaseStore::updateCase(Recs& record)
{
    RegisterClient* c = client();
    return c && c->Update(record);
}

bool CaseStore::deleteCase(qint64 id)
{
    RegisterClient* c = client();
    return c && c->Delete(tables::Recs, id);
}

QString CaseStore::duplicateSnilsNotice(const QString& snils)
{
    RegisterClient* c = client();
    if (!c)
        return {};
    return sql::DuplicateSnilsNotice(snils, [c](const QString& q) { return c->ExecuteList(q); });
}

} // namespace kantira
