// Adds, updates and deletes of one table collected for one batch request,
// committed by the server every `automaticTransactionPerRow` rows.
#pragma once

#include "client/model/register_record.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kantira {

class RegisterClient;

class RegisterBatch {
public:
    // `client` stamps Created/Modified of the rows; it must outlive the batch.
    RegisterBatch(const RegisterClient& client, const TableDef& table, int automaticTransactionPerRow);

    const TableDef& table() const { return *m_table; }
    // Number of row commands added so far.
    int count() const { return m_count; }

    // `keepId`: the row is added under the record's own ID (a row put back).
    void Add(const RegisterRecord& record, bool keepId = false);
    // All simple fields, or only those named (plus Modified where the table has it).
    void Update(const RegisterRecord& record, const std::vector<std::string>& onlyFields = {});
    void Delete(qint64 id);

    // {"<Table>":["automaticTransactionPerRow",n,<commands>...]}
    std::string body() const;

private:
    const RegisterClient* m_client;
    const TableDef* m_table;
    int m_perRow;
    int m_count = 0;
    nlohmann::ordered_json m_commands = nlohmann::ordered_json::array();
};

} // namespace kantira
