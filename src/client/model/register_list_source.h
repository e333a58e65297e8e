// List queries through RegisterClient::ExecuteList, for whoever takes a
// query::ListQuerySource: the patient list, the reports.
#pragma once

#include "client/query/list_query.h"

#include <functional>

namespace kantira {

class RegisterClient;

class RegisterListSource : public query::ListQuerySource {
public:
    // Whether backgroundList gives reads for a worker thread (each on a
    // connection of its own) or leaves every read to ExecuteList.
    enum class Reads { Background, CallerThreadOnly };

    // `client` gives the client in use at each call; nullptr answers no table.
    explicit RegisterListSource(std::function<RegisterClient*()> client, Reads reads = Reads::Background)
        : m_client(std::move(client)), m_reads(reads)
    {
    }
    query::ListAnswer ExecuteList(const QString& sql) override;
    std::unique_ptr<query::BackgroundListRead> backgroundList(const QString& sql) override;

private:
    std::function<RegisterClient*()> m_client;
    Reads m_reads;
};

} // namespace kantira
