// List queries through RegisterClient::ExecuteList, for whoever takes a
// sql::ListQuerySource: the patient list, the reports.
#pragma once

#include "client/query/list_query.h"

#include <functional>

namespace kantira {

class RegisterClient;

class RegisterListSource : public sql::ListQuerySource {
public:
    // `client` gives the client in use at each call; nullptr answers no table.
    explicit RegisterListSource(std::function<RegisterClient*()> client) : m_client(std::move(client)) {}
    std::optional<TableResult> ExecuteList(const QString& sql) override;

private:
    std::function<RegisterClient*()> m_client;
};

} // namespace kantira
