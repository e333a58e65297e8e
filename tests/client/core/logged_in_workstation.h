// A workstation of a fresh test register, its user logged in as the
// pharmacist PROV1 (organisation 0); its installation knows the register's
// service and administrator accounts, as a site's does.
#pragma once

#include "client/core/application_context.h"
#include "client/core/installation_settings.h"
#include "common/protocol_crypto.h"
#include "../model/register_test_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kantira::test {

class LoggedInWorkstation {
public:
    // Under ASSERT_NO_FATAL_FAILURE, from SetUp.
    void logIn()
    {
        server.server().addUser("PROV1", "pw1", "User", 4, 0);
        InstallationSettings settings;
        settings.setServiceAccount({server.serviceName(), server.servicePasswordHash()});
        settings.setAdministratorAccount(
            {QStringLiteral("Admin"),
             QString::fromStdString(protocol::passwordHashHexa(server.server().adminPassword()))});
        context = std::make_unique<ApplicationContext>(settings, programDir.path());
        context->SetServer(server.host(), server.port());
        ASSERT_TRUE(context->ConnectToServer(ApplicationContext::ConnectWork::StartUp));
        ASSERT_TRUE(context->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("pw1")));
        userSession = context->connection()->sessionId();
        admin = server.adminClient();
    }

    // The user's session is the one opened at login, and it still works.
    void expectUserSessionIntact() const
    {
        EXPECT_EQ(context->connection()->sessionId(), userSession);
        EXPECT_TRUE(context->connection()->ExecuteList(QStringLiteral("SELECT ID FROM Recs")));
    }

    RegisterTestServer server;
    QTemporaryDir programDir;
    std::unique_ptr<ApplicationContext> context;
    quint32 userSession = 0;
    // A client of the register's administrator, to look behind the workstation.
    std::unique_ptr<RegisterClient> admin;
};

} // namespace kantira::test
