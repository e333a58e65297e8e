// One server per test suite with the three kinds of account the register
// uses: the administrator, the service account (Supervisor) and a
// pharmacist (User).
#pragma once

#include "support/protocol_client.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace kantira::test {

class RegisterFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = std::make_unique<TestServer>(false);
        s_server->addUser("АДМИН", "service-pw", "Supervisor", 2, 0);
        s_server->addUser("prov", "prov-pw", "User", 4, 1, "Провизор");
        s_server->start();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        m_admin = std::make_unique<ProtocolClient>(s_server->host(), s_server->port());
        m_service = std::make_unique<ProtocolClient>(s_server->host(), s_server->port());
        m_pharmacist = std::make_unique<ProtocolClient>(s_server->host(), s_server->port());
        ASSERT_TRUE(m_admin->login("Admin", s_server->adminPassword()));
        ASSERT_TRUE(m_service->login("АДМИН", "service-pw"));
        ASSERT_TRUE(m_pharmacist->login("prov", "prov-pw"));
    }

    ProtocolClient& admin() { return *m_admin; }
    ProtocolClient& service() { return *m_service; }
    ProtocolClient& pharmacist() { return *m_pharmacist; }

    // ID of a record added with `body`, read from the Location header.
    std::int64_t add(ProtocolClient& c, const std::string& table, const std::string& body)
    {
        const Reply r = c.post("root/" + table, body);
        EXPECT_EQ(r.status, 201) << r.body;
        const std::string prefix = table + '/';
        EXPECT_TRUE(r.location.starts_with(prefix)) << r.location;
        return r.location.starts_with(prefix) ? std::stoll(r.location.substr(prefix.size())) : 0;
    }

    // A list query as JSON (either form), asserting success.
    nlohmann::json list(ProtocolClient& c, const std::string& sql)
    {
        const Reply r = c.list(sql);
        EXPECT_EQ(r.status, 200) << sql << "\n" << r.body;
        return nlohmann::json::parse(r.body, nullptr, false);
    }

    // A single number from the administrator's view of the database.
    std::int64_t count(const std::string& sql)
    {
        const nlohmann::json j = list(admin(), sql);
        if (j.is_array() && !j.empty())
            return j[0].begin()->get<std::int64_t>();
        return -1;
    }

    static std::unique_ptr<TestServer> s_server;

private:
    std::unique_ptr<ProtocolClient> m_admin, m_service, m_pharmacist;
};

inline std::unique_ptr<TestServer> RegisterFixture::s_server;

} // namespace kantira::test
