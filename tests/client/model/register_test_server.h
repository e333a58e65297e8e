// A real register server for the client's integration tests, with the
// service account "АДМИН" and helpers to reach it as that account or as the
// administrator.
#pragma once

#include "client/model/register_client.h"
#include "client/model/register_model.h"
#include "common/protocol_crypto.h"
#include "support/test_server.h"

#include <QString>

#include <memory>
#include <string>

namespace kantira::test {

class RegisterTestServer {
public:
    static inline const std::string ServiceName = "АДМИН";

    // `serviceGroup`: the service account's group (Supervisor in the field;
    // Admin where it must write accounts).
    explicit RegisterTestServer(const std::string& serviceGroup = "Supervisor")
        : m_server(false)
    {
        m_servicePassword = "svc-" + protocol::randomHex(8);
        m_server.addUser(ServiceName, m_servicePassword, serviceGroup, 2, 0);
        m_server.start();
    }

    TestServer& server() { return m_server; }
    QString host() const { return QString::fromStdString(m_server.host()); }
    QString port() const { return QString::number(m_server.port()); }
    QString serviceName() const { return QString::fromStdString(ServiceName); }
    QString servicePasswordHash() const
    {
        return QString::fromStdString(protocol::passwordHashHexa(m_servicePassword));
    }
    const std::string& servicePassword() const { return m_servicePassword; }
    const RegisterModel& model() const { return m_model; }

    // A client without a session.
    std::unique_ptr<RegisterClient> client(ClientTimeouts t = ClientTimeouts::standard()) const
    {
        auto c = std::make_unique<RegisterClient>(host(), port(), m_model, t);
        static_cast<void>(c->ServerTimestampSynchronize());
        return c;
    }
    // A client with a session of the server's administrator.
    std::unique_ptr<RegisterClient> adminClient() const
    {
        auto c = client();
        static_cast<void>(c->SetUser(QStringLiteral("Admin"), QString::fromStdString(m_server.adminPassword())));
        return c;
    }

private:
    TestServer m_server;
    std::string m_servicePassword;
    RegisterModel m_model;
};

} // namespace kantira::test
