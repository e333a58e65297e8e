// The authentication handshake and signed requests against a real server.
#include "common/protocol_crypto.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>
#include <thread>

namespace kantira::test {
namespace {

using nlohmann::json;

// Runs its own server for the suite, with just the two users added here, instead of the register
// fixture.
class Handshake : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new TestServer(false);
        server->addUser("АДМИН", "служебный пароль", "Supervisor", 2, 0);
        server->addUser("prov1", "p1", "User", 4, 7, "Провизор Один");
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    ProtocolClient client() { return ProtocolClient(server->host(), server->port()); }
    static TestServer* server;
};
// Set once in SetUpTestSuite and deleted in TearDownTestSuite; the tests share it.
TestServer* Handshake::server = nullptr;

TEST_F(Handshake, TimestampIsAPackedTimeOfNow)
{
    ProtocolClient c(server->host(), server->port());
    const Reply r = c.timestamp();
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/plain; charset=UTF-8");
    const std::uint64_t packed = std::stoull(r.body);
    const auto now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // The year sits in the bits from 26 up, and the month, counted from zero, in the four bits
    // from 22, so a nibble of 0 means January.
    EXPECT_EQ(int(packed >> 26), tm.tm_year + 1900);
    EXPECT_EQ(int((packed >> 22) & 15) + 1, tm.tm_mon + 1);
}

TEST_F(Handshake, NonceIsAnsweredForAnyNameAndUserNameIsRequired)
{
    ProtocolClient c(server->host(), server->port());
    for (const char* name : {"Admin", "nobody-at-all"}) {
        const Reply r = c.raw("GET", std::string("/root/Auth?UserName=") + name);
        ASSERT_EQ(r.status, 200) << name;
        // The nonce has the same shape, 64 lowercase hex characters, for a known name and for an
        // unknown one.
        EXPECT_TRUE(std::regex_match(r.body, std::regex(R"(\{"result":"[0-9a-f]{64}"\})"))) << r.body;
    }
    // Without UserName the request is refused with 400, even when other parameters are present.
    EXPECT_EQ(c.raw("GET", "/root/Auth").status, 400);
    EXPECT_EQ(c.raw("GET", "/root/Auth?Password=x&ClientNonce=y").status, 400);
}

TEST_F(Handshake, LoginAnswersTheSessionInProtocolOrder)
{
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov1", "p1"));
    // The session ID in decimal, a '+', then 64 uppercase hex characters, with the fields in
    // exactly this order.
    const std::regex shape(
        R"(\{"result":"(\d+)\+[0-9A-F]{64}","logonid":3,"logonname":"prov1","logondisplay":"Провизор Один","logongroup":3,"timeout":60,"server":"kantira-server","version":"[^"]*"\})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(c.lastLogon().body, m, shape)) << c.lastLogon().body;
    EXPECT_LT(std::stoull(m[1].str()), 1ull << 31);
    // 404 rather than 403 shows that the signed request was accepted.
    EXPECT_EQ(c.get("root/Recs/1").status, 404); // signed and accepted, no such record
}

TEST_F(Handshake, UserIsFoundIgnoringCaseButTheChallengeUsesTheStoredName)
{
    // The name in the URL may differ in case (Cyrillic included); the
    // challenge must be computed with the logon name as stored.
    ProtocolClient c(server->host(), server->port());
    // The typed name is the lowercase form of the stored "АДМИН".
    const std::string typed = protocol::urlEncode("админ");
    const json nonce = json::parse(c.raw("GET", "/root/Auth?UserName=" + typed).body);
    const std::string clientNonce = protocol::randomHex(32);
    const std::string hash = protocol::passwordHashHexa("служебный пароль");
    auto attempt = [&](const std::string& nameInChallenge) {
        const std::string challenge = protocol::authChallenge(
            "root", nonce["result"].get<std::string>(), clientNonce, nameInChallenge, hash);
        return c.raw("GET", "/root/Auth?UserName=" + typed + "&Password=" + challenge + "&ClientNonce=" + clientNonce);
    };
    // A challenge built with the typed spelling is refused; the server builds its own from the
    // stored spelling.
    EXPECT_EQ(attempt("админ").status, 403);
    const Reply ok = attempt("АДМИН");
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(json::parse(ok.body)["logonname"], "АДМИН");
}

TEST_F(Handshake, RefusedLoginsAnswer403WithTheFrameworkText)
{
    struct Case {
        const char* user;
        const char* password;
    } cases[] = {{"prov1", "wrong"}, {"prov1", ""}, {"nobody", "p1"}, {"Admin", "synopse"}};
    for (const Case& k : cases) {
        ProtocolClient c(server->host(), server->port());
        EXPECT_FALSE(c.login(k.user, k.password)) << k.user;
        EXPECT_EQ(c.lastLogon().status, 403) << k.user;
        const json body = json::parse(c.lastLogon().body);
        EXPECT_EQ(body["errorCode"], 403);
        // Every refusal, including one for an unknown user, carries the same errorCode and the
        // same text prefix.
        EXPECT_TRUE(body["errorText"].get<std::string>().starts_with("Authentication Failed: "));
    }
    ProtocolClient admin(server->host(), server->port());
    // A correct login still succeeds after these refusals.
    EXPECT_TRUE(admin.login("Admin", server->adminPassword()));
}

TEST_F(Handshake, ChallengeOfAnotherServerNonceIsRefused)
{
    ProtocolClient c(server->host(), server->port());
    const std::string hash = protocol::passwordHashHexa("p1");
    const std::string clientNonce = protocol::randomHex(32);
    // Built on an all-zero server nonce that this server never handed out, with an otherwise
    // correct password hash.
    const std::string forged = protocol::authChallenge("root", std::string(64, '0'), clientNonce, "prov1", hash);
    EXPECT_EQ(c.raw("GET", "/root/Auth?UserName=prov1&Password=" + forged + "&ClientNonce=" + clientNonce).status,
              403);
}

TEST_F(Handshake, UnsignedBadAndForeignSignaturesAre403)
{
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov1", "p1"));
    const std::string good = c.sign("root/Recs/1");
    std::string flipped = good;
    // Changes only the last character of the signature.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    std::string otherUri = good;
    // Keeps the signature of Recs/1 but asks for Recs/2.
    otherUri.replace(otherUri.find("Recs/1"), 6, "Recs/2");
    const std::string cases[] = {
        "/root/Recs/1",                                        // no signature
        '/' + flipped,                                         // wrong signature
        '/' + otherUri,                                        // signature of another URI
        "/root/Recs/1?session_signature=7fffffff00000000deadbeef", // unknown session
        "/root/Recs/1?session_signature=xyz",                  // malformed
    };
    for (const std::string& uri : cases)
        EXPECT_EQ(c.raw("GET", uri).status, 403) << uri;
    // The unaltered signed URI still works, so the 403s above come only from the changes.
    EXPECT_EQ(c.raw("GET", '/' + good).status, 404);
}

TEST_F(Handshake, NonceOlderThanTheReplayWindowIsRefused)
{
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov1", "p1"));
    // 1000 becomes the highest nonce seen so far; the window reaches 20 below it.
    c.setNonce(1000);
    EXPECT_EQ(c.get("root/Recs/1").status, 404);
    EXPECT_EQ(c.get("root/Recs/1").status, 404); // the same nonce may repeat
    c.setNonce(980);                               // highest - 20: still inside
    EXPECT_EQ(c.get("root/Recs/1").status, 404);
    // 979 is 21 below 1000, outside the window.
    c.setNonce(979);                               // older: a replay
    EXPECT_EQ(c.get("root/Recs/1").status, 403);
    c.setNonce(5000);
    EXPECT_EQ(c.get("root/Recs/1").status, 404);
    // After 5000, 1000 lies 4000 below the highest nonce, so it is refused.
    c.setNonce(1000);
    EXPECT_EQ(c.get("root/Recs/1").status, 403);
}

TEST_F(Handshake, IdleSessionsExpireAfterTheGroupsTimeout)
{
    ProtocolClient admin(server->host(), server->port());
    ASSERT_TRUE(admin.login("Admin", server->adminPassword()));
    // A group whose SessionTimeout is 0, which the login answer reports as timeout 0.
    ASSERT_EQ(admin.post("root/AuthGroup", R"({"Ident":"Brief","SessionTimeout":0,"AccessRights":"0,2-12,0,0,0,0"})").status, 201);
    server->addUser("brief", "b", "Brief", 4, 0);
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("brief", "b"));
    EXPECT_EQ(json::parse(c.lastLogon().body)["timeout"], 0);
    // Waits 20 ms so that the idle time exceeds the zero timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Reply r = c.get("root/Recs/1");
    EXPECT_EQ(r.status, 403);
    EXPECT_NE(r.body.find("Session expired"), std::string::npos) << r.body;
    // the long-timeout sessions of other groups are unaffected
    EXPECT_EQ(admin.get("root/Recs/1").status, 404);
}

TEST_F(Handshake, SessionCloseEndsOnlyTheCallersSession)
{
    ProtocolClient a(server->host(), server->port());
    ProtocolClient b(server->host(), server->port());
    ASSERT_TRUE(a.login("prov1", "p1"));
    ASSERT_TRUE(b.login("prov1", "p1"));
    ASSERT_NE(a.sessionId(), b.sessionId());
    // a tries to close b's session: refused, b still works
    EXPECT_EQ(a.get("root/Auth?UserName=prov1&Session=" + std::to_string(b.sessionId())).status, 403);
    EXPECT_EQ(b.get("root/Recs/1").status, 404);

    // Signed while the session is still open, then used after logout: it must be refused.
    const std::string signedBefore = a.sign("root/Recs/1");
    const Reply closed = a.logout();
    EXPECT_EQ(closed.status, 200);
    EXPECT_TRUE(closed.body.empty());
    EXPECT_EQ(a.raw("GET", '/' + signedBefore).status, 403);
    EXPECT_EQ(b.get("root/Recs/1").status, 404);
    // b can still post after a has logged out.
    EXPECT_EQ(b.post("root/CacheFlush/_ping_", "").status, 200);
}

} // namespace
} // namespace kantira::test
