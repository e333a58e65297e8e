/*
 * Collects one table's row commands in a JSON array and renders them as a single request body.
 * Add, Update and Delete each append a verb, then its payload (a field object or an ID), and raise
 * the count. body() puts them under the table's name, after an optional automaticTransactionPerRow
 * pair. The client pointer supplies the server-adjusted clock that stamps Created and Modified.
 */
#include "register_batch.h"

#include "client/model/register_client.h"

namespace kantira {

RegisterBatch::RegisterBatch(const RegisterClient& client, const TableDef& table,
                             int automaticTransactionPerRow)
    : m_client(&client), m_table(&table), m_perRow(automaticTransactionPerRow)
{
}

void RegisterBatch::Add(const RegisterRecord& record, bool keepId)
{
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    if (keepId)
        fields["RowID"] = record.id();
    const nlohmann::ordered_json values = record.toJson();
    for (auto it = values.begin(); it != values.end(); ++it)
        fields[it.key()] = *it;
    // One stamp serves both fields, so a new row's Created and Modified are equal.
    const quint64 stamp = m_client->serverNowPacked();
    if (record.hasField("Created"))
        fields["Created"] = stamp;
    if (record.hasField("Modified"))
        fields["Modified"] = stamp;
    // Each command takes two array slots, the verb and then its payload. For example, an Add
    // followed by Delete(7) gives ["POST",{...},"DELETE",7].
    m_commands.push_back("POST");
    m_commands.push_back(std::move(fields));
    ++m_count;
}

void RegisterBatch::Update(const RegisterRecord& record, const std::vector<std::string>& onlyFields)
{
    std::vector<std::string> only = onlyFields;
    // Modified is appended only to a restricted list, because an empty list already means all
    // fields.
    if (!only.empty() && record.hasField("Modified"))
        only.push_back("Modified");
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    fields["RowID"] = record.id();
    const nlohmann::ordered_json values = record.toJson(only);
    for (auto it = values.begin(); it != values.end(); ++it)
        fields[it.key()] = *it;
    // Created is erased even when the record's JSON holds it, so an update never rewrites the
    // creation stamp.
    fields.erase("Created");
    if (record.hasField("Modified"))
        fields["Modified"] = m_client->serverNowPacked();
    m_commands.push_back("PUT");
    m_commands.push_back(std::move(fields));
    ++m_count;
}

void RegisterBatch::Delete(qint64 id)
{
    m_commands.push_back("DELETE");
    m_commands.push_back(id);
    ++m_count;
}

std::string RegisterBatch::body() const
{
    nlohmann::ordered_json commands = nlohmann::ordered_json::array();
    // A value of 0 or less adds no prefix. With 100 and one Delete(7) on table X, the body is
    // {"X":["automaticTransactionPerRow",100,"DELETE",7]}.
    if (m_perRow > 0) {
        commands.push_back("automaticTransactionPerRow");
        commands.push_back(m_perRow);
    }
    for (const auto& c : m_commands)
        commands.push_back(c);
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root[std::string(m_table->name)] = std::move(commands);
    return root.dump();
}

} // namespace kantira
