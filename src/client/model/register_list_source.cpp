#include "client/model/register_list_source.h"

#include "client/model/register_client.h"

namespace kantira {

std::optional<TableResult> RegisterListSource::ExecuteList(const QString& sql)
{
    RegisterClient* client = m_client ? m_client() : nullptr;
    if (!client)
        return std::nullopt;
    return client->ExecuteList(sql);
}

} // namespace kantira
