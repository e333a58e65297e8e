// The server under hostile traffic: requests that must be answered at once,
// bodies that must not be read, connections that go away or stay idle.
#include "register_fixture.h"

#include "common/protocol_crypto.h"

#include <arpa/inet.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

namespace kantira::test {
namespace {

// A plain TCP connection to the test server, from a chosen loopback address.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port, const char* from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        // A safety net against a hang, not a measurement.
        timeval tv{20, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    bool send(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data.remove_prefix(std::size_t(n));
        }
        return true;
    }
    // The status code of the answer, 0 when the connection ended without one.
    int status()
    {
        const std::string text = head();
        if (!text.starts_with("HTTP/1.1 ") || text.size() < 12)
            return 0;
        return std::stoi(text.substr(9, 3));
    }
    // The answer's status line and headers (what came of them).
    std::string head()
    {
        std::string text;
        char c;
        while (!text.ends_with("\r\n\r\n") && ::recv(m_fd, &c, 1, 0) == 1)
            text += c;
        return text;
    }
    // True when an answer (or the end of the connection) is there to read
    // within `ms`.
    bool readable(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // Ends the connection with a reset instead of a close.
    void reset()
    {
        const linger hard{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(m_fd);
        m_fd = -1;
    }
    int fd() const { return m_fd; }
    // True when the server has closed the connection (or reset it).
    bool closedByServer()
    {
        char c;
        const ssize_t n = ::recv(m_fd, &c, 1, 0);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

std::int64_t residentKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:"))
            return std::stoll(line.substr(6));
    return -1;
}

class Hardening : public RegisterFixture {
protected:
    static void SetUpTestSuite()
    {
        // The server answers and closes while a client still writes a body.
        std::signal(SIGPIPE, SIG_IGN);
        RegisterFixture::SetUpTestSuite();
    }
};

TEST_F(Hardening, MalformedRequestsAreAnsweredAtOnce)
{
    std::string manyParameters = "GET /root/Recs?select=ID";
    for (int i = 0; i < 600; ++i)
        manyParameters += "&p" + std::to_string(i) + '=' + std::to_string(i);
    manyParameters += " HTTP/1.1\r\nHost: x\r\n\r\n";
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {"POST /root HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\nselect 1", 501},
        {"POST /root HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 501},
        {"POST /root HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 501},
        {manyParameters, 400},
        // well-formed chunking still works
        {"POST /root/Timestamp HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        // two lengths leave the body's end in doubt; the same one twice does not
        {"GET /root/Timestamp HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\ncontent-length: 5\r\n\r\nhello", 400},
        {"GET /root/Timestamp HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 200},
    };
    for (const auto& c : cases) {
        RawConnection conn(s_server->port());
        ASSERT_TRUE(conn.connected());
        conn.send(c.request);
        EXPECT_EQ(conn.status(), c.status) << c.request.substr(0, 80);
    }
    EXPECT_EQ(admin().list("select 1 a").status, 200);
}

TEST_F(Hardening, UnsignedBodiesAreRefusedBeforeTheyAreRead)
{
    const std::int64_t before = residentKb(s_server->pid());
    const std::string chunk(1 << 20, 'x');
    std::vector<std::unique_ptr<RawConnection>> conns;
    for (const char* uri : {"/root", "/root/Recs", "/root/Recs/Batch", "/root/Recs/1"}) {
        auto conn = std::make_unique<RawConnection>(s_server->port());
        ASSERT_TRUE(conn->connected());
        conn->send(std::string("PUT ") + uri + " HTTP/1.1\r\nHost: x\r\nContent-Length: 209715200\r\n\r\n");
        // The server answers and closes instead of reading: sending stops early.
        for (int mb = 0; mb < 200 && conn->send(chunk); ++mb) {
        }
        conns.push_back(std::move(conn));
    }
    for (auto& conn : conns)
        EXPECT_EQ(conn->status(), 403);
    const std::int64_t after = residentKb(s_server->pid());
    EXPECT_LT(after - before, 32 * 1024) << before << " kB before, " << after << " kB after";

    // Signed requests are held to the body cap of their route, judged on
    // the announced length: 4 MB, and 32 MB for a batch unless set otherwise.
    const struct {
        const char* method;
        std::string uri;
        std::size_t length;
        int status;
    } capped[] = {
        {"POST", "root/Options", 5242880, 413},
        {"GET", "root", 5242880, 413},
        {"PUT", "root/Options/Batch", 5242880, 0}, // accepted: the server waits for the body
        {"PUT", "root/Options/Batch", (std::size_t(32) << 20) + 1, 413},
    };
    for (const auto& c : capped) {
        RawConnection conn(s_server->port());
        conn.send(std::string(c.method) + " /" + pharmacist().sign(c.uri) +
                  " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(c.length) + "\r\n\r\n");
        if (c.status) {
            EXPECT_EQ(conn.status(), c.status) << c.uri << ' ' << c.length;
        } else {
            conn.send(std::string(c.length, ' '));
            EXPECT_NE(conn.status(), 413) << c.uri << ' ' << c.length;
        }
    }
}

TEST_F(Hardening, AbortedRequestsLeaveNothingBehind)
{
    // Requests that end before they complete: cut off during their headers,
    // or with more query parameters than libmicrohttpd can hold (the
    // library then gives up on them after our URI callback ran).
    const std::string uri = "/root/Recs?select=" + std::string(8000, 'a');
    std::string manyParameters = "/root/Recs?select=ID";
    for (int i = 0; i < 600; ++i)
        manyParameters += "&p" + std::to_string(i) + '=' + std::to_string(i);
    auto burst = [&] {
        for (int i = 0; i < 1500; ++i) {
            // from an address of their own: a few stay open on the server
            // until its request timeout, counted against that address
            RawConnection conn(s_server->port(), "127.0.3.1");
            conn.send(i % 2 ? "GET " + uri + " HTTP/1.1\r\nHost: x\r\nX-Cut: "
                            : "GET " + manyParameters + " HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        EXPECT_EQ(admin().timestamp().status, 200);
    };
    burst(); // the worker threads' buffers reach their working size
    const std::int64_t before = residentKb(s_server->pid());
    burst();
    burst();
    const std::int64_t after = residentKb(s_server->pid());
    EXPECT_LT(after - before, 8 * 1024) << before << " kB before, " << after << " kB after";
}

TEST_F(Hardening, IdleConnectionsDoNotLockOutRealClients)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2000 && limit.rlim_max >= 2000) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 2000)
        GTEST_SKIP() << "the test process may open only " << limit.rlim_cur << " descriptors";

    // 1,200 connections that send half a request line and stay, from 24
    // loopback addresses (the server limits connections per address).
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int a = 0; a < 24; ++a) {
        const std::string from = "127.0.1." + std::to_string(a + 1);
        for (int i = 0; i < 50; ++i) {
            auto conn = std::make_unique<RawConnection>(s_server->port(), from.c_str());
            ASSERT_TRUE(conn->connected());
            conn->send("GET /root/Timest");
            idle.push_back(std::move(conn));
        }
    }
    ProtocolClient fresh(s_server->host(), s_server->port());
    ASSERT_TRUE(fresh.login("prov", "prov-pw")) << fresh.lastLogon().status << fresh.lastLogon().body;
    EXPECT_EQ(fresh.list("select 1 a").body, "[{\"a\":1}]\n");

    // One address cannot take more than its share.
    std::vector<std::unique_ptr<RawConnection>> greedy;
    for (int i = 0; i < 300; ++i)
        greedy.push_back(std::make_unique<RawConnection>(s_server->port(), "127.0.2.1"));
    int refused = 0;
    for (auto& conn : greedy) {
        conn->send("GET /root/Timestamp HTTP/1.1\r\nHost: x\r\n\r\n");
        refused += conn->status() == 0;
    }
    EXPECT_GE(refused, 300 - 256);
    EXPECT_EQ(fresh.timestamp().status, 200);
}

} // namespace
} // namespace kantira::test

namespace kantira::test {
namespace {

using nlohmann::json;

class Sessions : public RegisterFixture {
protected:
    // A pharmacist account in group `group`; returns its ID.
    std::int64_t addPharmacist(const std::string& login, const std::string& password, std::int64_t group)
    {
        return add(admin(), "User",
                   json{{"LogonName", login},
                        {"DisplayName", login},
                        {"PasswordHashHexa", protocol::passwordHashHexa(password)},
                        {"GroupRights", group},
                        {"Role", 4},
                        {"MO", 1}}
                       .dump());
    }
    std::int64_t groupId(const std::string& ident)
    {
        return count("select ID from AuthGroup where Ident = '" + ident + "'");
    }
};

TEST_F(Sessions, ClosedAndDeletedAccountsAreRefusedAndTheirSessionsEnd)
{
    const std::int64_t closing = addPharmacist("closing", "pw-c", groupId("User"));
    const std::int64_t leaving = addPharmacist("leaving", "pw-l", groupId("User"));
    ProtocolClient c(s_server->host(), s_server->port()), l(s_server->host(), s_server->port());
    ASSERT_TRUE(c.login("closing", "pw-c"));
    ASSERT_TRUE(l.login("leaving", "pw-l"));
    EXPECT_EQ(c.list("select 1 a").status, 200);

    ASSERT_EQ(admin().put("root/User/" + std::to_string(closing), R"({"DateE":"2026-01-01"})").status, 200);
    ASSERT_EQ(admin().del("root/User/" + std::to_string(leaving)).status, 200);
    EXPECT_EQ(c.list("select 1 a").status, 403);
    EXPECT_EQ(l.list("select 1 a").status, 403);
    // a new handshake of the closed account fails like a wrong password
    ProtocolClient again(s_server->host(), s_server->port());
    EXPECT_FALSE(again.login("closing", "pw-c"));
    const Reply closedAnswer = again.lastLogon();
    EXPECT_FALSE(again.login("closing", "wrong"));
    EXPECT_EQ(closedAnswer.status, 403);
    EXPECT_EQ(closedAnswer.body, again.lastLogon().body);
    // reopened, it logs in again
    ASSERT_EQ(admin().put("root/User/" + std::to_string(closing), R"({"DateE":""})").status, 200);
    EXPECT_TRUE(again.login("closing", "pw-c"));
    // other sessions go on
    EXPECT_EQ(pharmacist().list("select 1 a").status, 200);
}

TEST_F(Sessions, RevokedRightsApplyToOpenSessions)
{
    const json user = list(admin(), "select AccessRights, SessionTimeout from AuthGroup where Ident = 'User'")[0];
    const json guest = list(admin(), "select AccessRights from AuthGroup where Ident = 'Guest'")[0];
    const std::int64_t group = add(admin(), "AuthGroup",
                                   json{{"Ident", "Temp"}, {"SessionTimeout", 60}, {"AccessRights", user["AccessRights"]}}.dump());
    addPharmacist("temp", "pw-t", group);
    ProtocolClient t(s_server->host(), s_server->port());
    ASSERT_TRUE(t.login("temp", "pw-t"));
    EXPECT_EQ(t.list("select count(*) from Recs").status, 200);
    EXPECT_EQ(t.post("root/Options", R"({"Name":"t","Value":"1"})").status, 201);

    const std::string uri = "root/AuthGroup/" + std::to_string(group);
    ASSERT_EQ(admin().put(uri, json{{"AccessRights", guest["AccessRights"]}}.dump()).status, 200);
    EXPECT_EQ(t.list("select count(*) from Recs").status, 405);
    EXPECT_EQ(t.post("root/Options", R"({"Name":"t","Value":"2"})").status, 403);
    // and granted back through a statement of the administrator
    ASSERT_EQ(admin().post("root", "update AuthGroup set AccessRights = '" +
                                       user["AccessRights"].get<std::string>() + "' where ID = " +
                                       std::to_string(group)).status, 200);
    EXPECT_EQ(t.list("select count(*) from Recs").status, 200);
}

TEST_F(Sessions, LoginsRacingAnAccountChangeNeverKeepTheOldAccount)
{
    const json user = list(admin(), "select AccessRights from AuthGroup where Ident = 'User'")[0];
    const json guest = list(admin(), "select AccessRights from AuthGroup where Ident = 'Guest'")[0];
    const std::int64_t group = add(admin(), "AuthGroup",
                                   json{{"Ident", "Racers"}, {"SessionTimeout", 60}, {"AccessRights", user["AccessRights"]}}.dump());
    const std::int64_t racer = addPharmacist("racer", "pw-r", group);
    const std::string account = "root/User/" + std::to_string(racer), rights = "root/AuthGroup/" + std::to_string(group);

    // Rounds alternate between closing the account and revoking its
    // group's rights while three clients log in as fast as they can; once
    // the change is answered, no session of the account may still read.
    constexpr int kRounds = 200, kLoggers = 3;
    int stale = 0, logins = 0;
    for (int round = 0; round < kRounds && stale == 0; ++round) {
        const bool closing = round % 2 == 0;
        std::atomic<bool> changed{false};
        std::atomic<int> started{0};
        std::vector<std::vector<std::unique_ptr<ProtocolClient>>> sessions(kLoggers);
        std::vector<std::thread> loggers;
        for (int t = 0; t < kLoggers; ++t)
            loggers.emplace_back([&, t] {
                auto c = std::make_unique<ProtocolClient>(s_server->host(), s_server->port());
                for (int n = 0;; ++n) {
                    const bool last = changed; // one more login after the change
                    if (c->login("racer", "pw-r")) {
                        sessions[std::size_t(t)].push_back(std::move(c));
                        c = std::make_unique<ProtocolClient>(s_server->host(), s_server->port());
                    }
                    if (n == 1)
                        ++started;
                    if (last)
                        break;
                }
            });
        while (started < kLoggers)
            std::this_thread::yield();
        const int status = closing ? admin().put(account, R"({"DateE":"2026-01-01"})").status
                                   : admin().put(rights, json{{"AccessRights", guest["AccessRights"]}}.dump()).status;
        changed = true;
        for (std::thread& th : loggers)
            th.join();
        ASSERT_EQ(status, 200);
        for (auto& mine : sessions)
            for (auto& c : mine) {
                ++logins;
                const int after = c->list("select count(*) from Recs").status;
                stale += after == 200;
                EXPECT_EQ(after, closing ? 403 : 405) << "round " << round;
            }
        ASSERT_EQ((closing ? admin().put(account, R"({"DateE":""})")
                           : admin().put(rights, json{{"AccessRights", user["AccessRights"]}}.dump())).status, 200);
    }
    EXPECT_EQ(stale, 0) << "of " << logins << " logins";
}

TEST_F(Sessions, GroupIdsAreIntegers)
{
    for (const char* value : {"1.0000000000000002", "\"1\"", "1.5"}) {
        const std::string body = std::string(R"({"LogonName":"odd","PasswordHashHexa":")") +
                                 std::string(64, 'c') + R"(","GroupRights":)" + value + "}";
        EXPECT_EQ(admin().post("root/User", body).status, 400) << value;
        EXPECT_EQ(admin().put("root/User/1", std::string(R"({"GroupRights":)") + value + "}").status, 400) << value;
    }
    EXPECT_EQ(count("select count(*) from User where LogonName = 'odd'"), 0);
    // stored by other means, such a value joins no group and says so
    const std::int64_t odd = addPharmacist("odd", "pw-o", groupId("User"));
    ASSERT_EQ(admin().post("root", "update User set GroupRights = 3.0000000000000004 where ID = " +
                                       std::to_string(odd)).status, 200);
    ProtocolClient o(s_server->host(), s_server->port());
    ASSERT_TRUE(o.login("odd", "pw-o"));
    EXPECT_EQ(json::parse(o.lastLogon().body)["logongroup"], 0);
    EXPECT_EQ(o.list("select count(*) from Recs").status, 405);
}

TEST_F(Sessions, OneNonceFarAheadDoesNotLockTheSessionOut)
{
    ProtocolClient c(s_server->host(), s_server->port());
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    ASSERT_EQ(c.list("select 1 a").status, 200);
    c.setNonce(0xfffffff0u);
    c.list("select 1 a"); // whatever its answer, it must not lock the session out
    c.setNonce(std::nullopt);
    EXPECT_EQ(c.list("select 1 a").status, 200);
    EXPECT_EQ(c.get("root/Options?select=ID").status, 200);

    // a session whose clock really wraps goes on across the wrap, and the
    // replay window still holds there
    ProtocolClient w(s_server->host(), s_server->port());
    ASSERT_TRUE(w.login("prov", "prov-pw"));
    w.setNonce(0xfffffff0u);
    EXPECT_EQ(w.list("select 1 a").status, 200);
    w.setNonce(0x00000004u);
    EXPECT_EQ(w.list("select 1 a").status, 200);
    w.setNonce(0xfffffff8u); // 12 ticks back, inside the window
    EXPECT_EQ(w.list("select 1 a").status, 200);
    w.setNonce(0xffffff00u); // far back
    EXPECT_EQ(w.list("select 1 a").status, 403);
}

} // namespace
} // namespace kantira::test

namespace kantira::test {
namespace {

// Servers of their own: started with options, stopped by the test.
// With 1,000 Options rows, so that cross joins of them run long.
std::unique_ptr<TestServer> serverWith(std::vector<std::string> options)
{
    auto s = std::make_unique<TestServer>(false);
    s->addUser("prov", "prov-pw", "User", 4, 1);
    s->setServeOptions(std::move(options));
    s->start();
    ProtocolClient admin(s->host(), s->port());
    EXPECT_TRUE(admin.login("Admin", s->adminPassword()));
    std::string batch = "{\"Options\":[";
    for (int i = 0; i < 1000; ++i)
        batch += std::string(i ? "," : "") + "\"POST\",{\"Name\":\"n" + std::to_string(i) + "\",\"Value\":\"v\"}";
    batch += "]}";
    EXPECT_EQ(admin.put("root/Options/Batch", batch).status, 200);
    return s;
}

// A query that runs for minutes (10^9 rows).
constexpr const char* kEndless = "select count(*) from Options a, Options b, Options c";

TEST(QueryLimits, RunawayQueriesAndAnswersAreStopped)
{
    std::signal(SIGPIPE, SIG_IGN);
    auto server = serverWith({"--query-seconds", "3", "--answer-mb", "1", "--batch-mb", "1"});
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    const struct {
        std::string sql;
        int status;
        const char* text;
    } cases[] = {
        {kEndless, 400, "ran longer than the limit of 3 s"},
        {"select printf('%100d', a.ID) from Options a, Options b limit 100000", 400,
         "exceeds the limit of 1 MB"},
        {"select length(replace(printf('%.*c', 1000, 'x'), 'x', printf('%.*c', 5000, 'y')))", 400,
         "exceeds the limit of 1 MB"},
        // an everyday query stays well inside both limits
        {"select count(*) n, max(length(printf('%100d', a.ID))) w from Options a", 200,
         "[{\"n\":1000,\"w\":100}]"},
    };
    for (const auto& k : cases) {
        // On a loaded machine the cancelled endless query may still hold its
        // worker, and admission then answers 503 (would wait too long); a
        // client asks again, and so does the test.
        Reply r = c.list(k.sql);
        for (int retry = 0; r.status == 503 && retry < 20; ++retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            r = c.list(k.sql);
        }
        EXPECT_EQ(r.status, k.status) << k.sql << r.body;
        EXPECT_NE(r.body.find(k.text), std::string::npos) << k.sql << r.body;
    }
    EXPECT_EQ(c.list("select 1 a").status, 200);
    // so are batch bodies, unread
    RawConnection conn(server->port());
    conn.send("PUT /" + c.sign("root/Options/Batch") + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577\r\n\r\n");
    EXPECT_EQ(conn.status(), 413);
}

TEST(QueryLimits, AbandonedQueriesAreCancelledAndStopEndsRunningOnes)
{
    std::signal(SIGPIPE, SIG_IGN);
    auto server = serverWith({}); // default limits: far longer than this test
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    auto startEndless = [&] {
        auto conn = std::make_unique<RawConnection>(server->port());
        const std::string body = kEndless;
        conn->send("GET /" + c.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
        return conn;
    };
    // As many endless queries as the server has workers, their clients gone:
    // unless they are cancelled no worker is left for anyone.
    for (int i = 0; i < 8; ++i)
        startEndless().reset();
    ProtocolClient fresh(server->host(), server->port());
    ASSERT_TRUE(fresh.login("prov", "prov-pw"));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fresh.list("select 1 a").status, 200);

    // Queries whose clients still wait do not hold up a stop.
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 4; ++i)
        waiting.push_back(startEndless());
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let them start
    EXPECT_EQ(server->stop(), 0) << "the server had to be killed";
    for (auto& conn : waiting) {
        const int status = conn->status();
        EXPECT_TRUE(status == 0 || status == 503) << status;
    }
}

TEST(QueryLimits, PointReadsAndWritesAreServedWhileLongQueriesRun)
{
    std::signal(SIGPIPE, SIG_IGN);
    auto server = serverWith({});
    // Kept-alive connections opened first: they are spread over all the
    // network threads, those that take the endless queries below included.
    std::vector<std::unique_ptr<ProtocolClient>> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(std::make_unique<ProtocolClient>(server->host(), server->port()));
        ASSERT_TRUE(clients.back()->login("prov", "prov-pw"));
    }
    // More endless queries than there are network threads or workers for
    // long work, their clients still waiting.
    std::vector<std::unique_ptr<RawConnection>> running;
    for (int i = 0; i < 6; ++i) {
        auto conn = std::make_unique<RawConnection>(server->port());
        const std::string body = kEndless;
        conn->send("GET /" + clients[0]->sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
        running.push_back(std::move(conn));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let them start
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ProtocolClient& c = *clients[i];
        ASSERT_EQ(c.get("root/Options/1").status, 200) << i;
        ASSERT_EQ(c.post("root/Options", "{\"Name\":\"f" + std::to_string(i) + "\",\"Value\":\"v\"}").status, 201) << i;
    }
    running.clear(); // their queries are cancelled
    EXPECT_EQ(clients[0]->list("select count(*) n from Options where Name like 'f%'").body, "[{\"n\":12}]\n");
}

TEST(QueryLimits, ListsCutShortAfterTheirStartNeverLookWhole)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Past the size sent whole, under the limit at first, then over it.
    auto server = serverWith({"--answer-mb", "8"});
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    const std::string big = "select printf('%200d', a.ID) from Options a, Options b limit 60000";
    const Reply cut = c.list(big);
    EXPECT_EQ(cut.status, 0) << "a part of the list was taken for the whole: " << cut.body.size() << " bytes";
    ProtocolClient again(server->host(), server->port());
    ASSERT_TRUE(again.login("prov", "prov-pw"));
    EXPECT_EQ(again.list("select 1 a").body, "[{\"a\":1}]\n");

    // Clients that go away in the middle of such lists free their workers.
    const std::string body = "select printf('%200d', a.ID) from Options a, Options b, Options c";
    for (int i = 0; i < 6; ++i) {
        RawConnection conn(server->port());
        conn.send("GET /" + c.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(conn.status(), 200) << i;
    }
    EXPECT_EQ(again.list("select count(*) n from Options").body, "[{\"n\":1000}]\n");
    EXPECT_EQ(server->stop(), 0) << "the server had to be killed";
}

std::int64_t statusField(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}

TEST(QueryLimits, ClientsThatDoNotReadHoldNeitherMemoryNorWorkers)
{
    std::signal(SIGPIPE, SIG_IGN);
    // One account's bound on long work is raised so that all six of its
    // stalled lists run at once.
    auto server = serverWith({"--stall-seconds", "4", "--max-long-running", "8", "--max-long-queued", "8"});
    const pid_t pid = server->pid();
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    const std::int64_t threads = statusField(pid, "Threads"), residentBefore = statusField(pid, "VmRSS");
    // More clients than the server has long-work workers, each asking for
    // a list of some 215 MB and reading none of it.
    const std::string big = "select printf('%0200d', a.ID) from Options a, Options b";
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 6; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server->port()));
        stalled.back()->send("GET /" + c.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(big.size()) + "\r\n\r\n" + big);
    }
    EXPECT_EQ(c.list("select count(*) n from Options").body, "[{\"n\":1000}]\n") << "no worker was left";
    // Each waits for its client on a thread of its own while new workers
    // take their seats...
    const auto waitForThreads = [&](auto done) {
        for (int i = 0; i < 600 && !done(statusField(pid, "Threads")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    waitForThreads([&](std::int64_t n) { return n >= threads + 6; });
    EXPECT_GE(statusField(pid, "Threads"), threads + 6) << "the stalled lists never waited together";
    // ...and is dropped after the stall time: those threads end.
    waitForThreads([&](std::int64_t n) { return n <= threads; });
    EXPECT_EQ(statusField(pid, "Threads"), threads) << "stalled lists still hold threads";
    for (auto& conn : stalled) {
        EXPECT_EQ(conn->status(), 200);
        char buf[65536];
        std::size_t got = 0;
        for (ssize_t n; (n = ::recv(conn->fd(), buf, sizeof buf, 0)) > 0;)
            got += std::size_t(n);
        EXPECT_LT(got, std::size_t(100) << 20) << "the whole list was sent to a client that did not read";
    }
    // At most a few MB buffered for each of them at any time.
    EXPECT_LT(statusField(pid, "VmHWM") - residentBefore, 100 * 1024) << "kB at the peak";
    EXPECT_EQ(c.list("select 1 a").status, 200);
    EXPECT_EQ(server->stop(), 0) << "the server had to be killed";
}

TEST(QueryLimits, SharedListAnswersNeverShowPasswordHashesToOthers)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Each account may run one long request, and there are two workers for
    // long work: endless queries of both hold them while an administrator
    // and a pharmacist queue the same list behind them.
    auto server = std::make_unique<TestServer>(false);
    server->addUser("prov", "prov-pw", "User", 4, 1);
    server->setThreads(1);
    server->setServeOptions({"--max-long-running", "1"});
    server->start();
    ProtocolClient admin(server->host(), server->port());
    ASSERT_TRUE(admin.login("Admin", server->adminPassword()));
    ProtocolClient prov(server->host(), server->port());
    ASSERT_TRUE(prov.login("prov", "prov-pw"));
    // Over a megabyte: kept for sharing as well as handed to waiters.
    const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                            "SELECT u.LogonName, u.PasswordHashHexa AS h, printf('%01000d', n.i) AS p "
                            "FROM User u, n WHERE u.LogonName = 'prov'";
    ASSERT_EQ(prov.list("select count(*) n from User").status, 200) << "the pharmacist reads accounts";

    auto blocker = std::make_unique<RawConnection>(server->port());
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";
    blocker->send("GET /" + admin.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                  std::to_string(endless.size()) + "\r\n\r\n" + endless);
    auto provBlocker = std::make_unique<RawConnection>(server->port());
    std::string provEndless = "select count(*) from User u0"; // at least 2^36 rows
    for (int i = 1; i < 36; ++i)
        provEndless += ", User u" + std::to_string(i);
    provBlocker->send("GET /" + prov.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                      std::to_string(provEndless.size()) + "\r\n\r\n" + provEndless);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Reply asAdmin, asProv;
    std::thread first([&] { asAdmin = admin.list(sql); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::thread second([&] { asProv = prov.list(sql); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(provBlocker->readable(0)) << provBlocker->head();
    // the endless queries are cancelled; the two lists run
    blocker.reset();
    provBlocker.reset();
    first.join();
    second.join();
    ASSERT_EQ(asAdmin.status, 200);
    ASSERT_EQ(asProv.status, 200);
    const json adminRows = json::parse(asAdmin.body), provRows = json::parse(asProv.body);
    ASSERT_EQ(adminRows.size(), 1200u);
    ASSERT_EQ(provRows.size(), 1200u);
    EXPECT_TRUE(adminRows[0]["h"].is_string()) << adminRows[0]["h"].dump();
    EXPECT_TRUE(provRows[0]["h"].is_null()) << "a pharmacist saw a password hash";
}

TEST(Lanes, LoginsAndPointReadsAreAnsweredWhileWritesWaitForTheLock)
{
    std::signal(SIGPIPE, SIG_IGN);
    auto server = serverWith({});
    ProtocolClient reader(server->host(), server->port());
    ASSERT_TRUE(reader.login("prov", "prov-pw"));
    // Another process holds the write lock: every write of the server waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(server->dbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // More writers than network threads: were writes answered on them,
    // every one would be held.
    constexpr int kWriters = 16;
    std::atomic<int> loggedIn{0}, written{0}, added{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            ProtocolClient w(server->host(), server->port());
            const bool in = w.login("prov", "prov-pw");
            ++loggedIn;
            if (in && w.post("root/Options", R"({"Name":"lane)" + std::to_string(i) + R"(","Value":"v"})").status == 201)
                ++added;
            ++written;
        });
    while (loggedIn < kWriters)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the writes arrive
    ProtocolClient fresh(server->host(), server->port());
    EXPECT_TRUE(fresh.login("prov", "prov-pw"));
    EXPECT_EQ(reader.get("root/Options/1").status, 200);
    EXPECT_EQ(fresh.timestamp().status, 200);
    EXPECT_EQ(written, 0) << "the reads were answered only once the writes had given up";
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(added, kWriters);
}

TEST(Lanes, OneAccountsLongWorkIsBoundedAndOthersListsGoAhead)
{
    std::signal(SIGPIPE, SIG_IGN);
    auto server = serverWith({"--max-long-running", "2", "--max-long-queued", "4"});
    ProtocolClient heavy(server->host(), server->port());
    ASSERT_TRUE(heavy.login("prov", "prov-pw"));
    std::vector<std::unique_ptr<RawConnection>> queries;
    const std::string body = kEndless;
    for (int i = 0; i < 8; ++i) {
        queries.push_back(std::make_unique<RawConnection>(server->port()));
        queries.back()->send("GET /" + heavy.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // Two run, four wait, the last two are refused at once with a time to
    // come back; the endless ones are not answered.
    auto answered = [&] {
        int n = 0;
        for (auto& q : queries)
            n += q->readable(0);
        return n;
    };
    for (int i = 0; i < 100 && answered() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // any more answers would be there by now
    ASSERT_EQ(answered(), 2);
    for (auto& q : queries)
        if (q->readable(0)) {
            const std::string head = q->head();
            EXPECT_TRUE(head.starts_with("HTTP/1.1 503")) << head;
            EXPECT_NE(head.find("Retry-After: "), std::string::npos) << head;
        }
    // Another account's list is answered meanwhile.
    ProtocolClient other(server->host(), server->port());
    ASSERT_TRUE(other.login("Admin", server->adminPassword()));
    EXPECT_EQ(other.list("select count(*) n from Options").body, "[{\"n\":1000}]\n");
    EXPECT_EQ(other.get("root/Options?select=ID&where=ID%3D1").status, 200);
    queries.clear(); // their queries are cancelled
    // and the account's own places are free again
    EXPECT_EQ(heavy.list("select 1 a").status, 200);
}

TEST(Deadlines, HeadersAndHandshakesDrippedSlowlyAreCutOff)
{
    std::signal(SIGPIPE, SIG_IGN);
    const struct {
        bool tls;
        bool afterARequest; // on a kept-alive connection
    } cases[] = {{false, false}, {false, true}, {true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.tls ? "TLS" : "plain") + (k.afterARequest ? ", kept alive" : ""));
        auto server = std::make_unique<TestServer>(false);
        server->setServeOptions({"--header-seconds", "2"});
        if (k.tls)
            server->enableTls();
        server->start();
        RawConnection conn(server->port());
        ASSERT_TRUE(conn.connected());
        std::string drip;
        if (k.tls) {
            // The start of a TLS record of 512 bytes that never completes.
            conn.send(std::string("\x16\x03\x01\x02\x00", 5));
            drip = std::string(200, '\0');
        } else {
            if (k.afterARequest) {
                conn.send("GET /root/Timestamp HTTP/1.1\r\nHost: x\r\n\r\n");
                ASSERT_EQ(conn.status(), 200);
            }
            conn.send("GET /root/Timestamp HTTP/1.1\r\nHost: x\r\nX-Drip: ");
            drip = std::string(200, 'a') + "\r\n\r\n";
        }
        // A byte every 50 ms: never idle long enough for the idle timeout,
        // and ten seconds for the whole.
        bool cut = false;
        for (std::size_t i = 0; i < drip.size() && !cut; ++i) {
            cut = !conn.send(drip.substr(i, 1)) || (conn.readable(50) && conn.closedByServer());
        }
        EXPECT_TRUE(cut) << "the whole slow request got through";
    }
}

TEST(Deadlines, QueuedRequestsWhoseClientsResetFreeTheirAddressAtOnce)
{
    std::signal(SIGPIPE, SIG_IGN);
    constexpr int kPerAddress = 20;
    auto server = serverWith({"--connections-per-address", std::to_string(kPerAddress), "--max-long-running", "1",
                              "--max-long-queued", "100"});
    ProtocolClient c(server->host(), server->port());
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    auto endless = [&](const char* from) {
        auto conn = std::make_unique<RawConnection>(server->port(), from);
        const std::string body = kEndless;
        conn->send("GET /" + c.sign("root") + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
        return conn;
    };
    // The account's one running query; then a full address's worth queued
    // behind it, whose clients reset.
    auto running = endless("127.0.0.1");
    std::vector<std::unique_ptr<RawConnection>> queued;
    for (int i = 0; i < kPerAddress; ++i)
        queued.push_back(endless("127.0.5.1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let them queue
    for (auto& q : queued)
        q->reset();
    // The address serves a full set of new connections again long before
    // the running query could end.
    bool served = false;
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        std::vector<std::unique_ptr<RawConnection>> fresh;
        int ok = 0;
        for (int i = 0; i < kPerAddress; ++i) {
            fresh.push_back(std::make_unique<RawConnection>(server->port(), "127.0.5.1"));
            fresh.back()->send("GET /root/Timestamp HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        for (auto& f : fresh)
            ok += f->status() == 200;
        served = ok == kPerAddress;
        if (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
}

TEST(Tls, OurClientAndServerTalkOverHttps)
{
    auto server = std::make_unique<TestServer>(false);
    server->addUser("prov", "prov-pw", "User", 4, 1);
    const std::string ca = server->enableTls();
    server->start();
    ProtocolClient c(server->host(), server->port(), ca);
    ASSERT_TRUE(c.login("prov", "prov-pw"));
    EXPECT_EQ(c.list("select 1 a").body, "[{\"a\":1}]\n");
    const Reply added = c.post("root/Options", R"({"Name":"tls","Value":"1"})");
    EXPECT_EQ(added.status, 201);
    EXPECT_EQ(c.get("root/" + added.location).status, 200);
    // Large lists as well: sent whole from blocks (2 MB), and sent while
    // read (6 MB), plain and gzip-coded.
    for (const int rows : {10000, 30000}) {
        const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                std::to_string(rows) + ") SELECT i, printf('%0180d', i) AS p FROM n";
        for (const char* coding : {"identity", "gzip"}) {
            SCOPED_TRACE(std::to_string(rows) + " rows, " + coding);
            ProtocolClient big(server->host(), server->port(), ca);
            ASSERT_TRUE(big.login("prov", "prov-pw"));
            big.setAcceptEncoding(coding);
            const Reply r = big.list(sql);
            ASSERT_EQ(r.status, 200);
            if (std::string_view(coding) == "identity") {
                std::size_t expected = 3 + std::size_t(rows - 1); // brackets, line feed, commas
                for (int i = 1; i <= rows; ++i)
                    expected += 193 + std::to_string(i).size();
                EXPECT_EQ(r.body.size(), expected);
                EXPECT_TRUE(r.body.ends_with("}]\n"));
            } else {
                EXPECT_EQ(r.contentEncoding, "gzip");
            }
        }
    }
    // plain HTTP gets nowhere
    ProtocolClient plain(server->host(), server->port());
    EXPECT_NE(plain.timestamp().status, 200);
    EXPECT_EQ(c.timestamp().status, 200);
}

} // namespace
} // namespace kantira::test
