/*
 * Exercises RegisterClient in four layers: the where-text inliner on its own, then its wire
 * behaviour against a local httplib server whose answers each test scripts, then full round trips
 * against RegisterTestServer through a fixture, and finally HTTPS with certificate checking.
 * RecordingServer copies every request into a list under its mutex before passing it to whichever
 * handler is set at that moment. A test can therefore read back exactly what the client sent, and
 * in what order, once the client call returns. Handlers run on the server's threads. Where one
 * must block, it waits on a condition variable that the test thread later signals.
 */
#include "client/model/diagnose.h"
#include "client/model/ls.h"
#include "client/model/options.h"
#include "client/model/recs.h"
#include "client/model/recs_ls.h"
#include "client/model/register_client.h"
#include "common/date_value.h"
#include "common/packed_time.h"
#include "common/protocol_crypto.h"
#include "common/table_stream_parser.h"
#include "register_test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace kantira {
namespace {

using namespace std::chrono;
using test::RegisterTestServer;

// Each case pairs a where-text and its parameters with the expected inlined text. Strings are
// single-quoted with inner quotes doubled, so O'Brien becomes :('O''Brien'):. Every value is
// wrapped in :( and ):, and an empty QVariant becomes null. 3000000000 checks a value above the
// 32-bit range, and a ? left over once the parameters run out stays as written.
TEST(RegisterClientInline, BindsEachQuestionMarkToTheNextValue)
{
    struct Case {
        const char* where;
        QVariantList params;
        const char* expected;
    } cases[] = {
        {"Name = ?", {QStringLiteral("O'Brien")}, "Name = :('O''Brien'):"},
        {"Name = ? and MO = ?", {QStringLiteral("version"), 7}, "Name = :('version'): and MO = :(7):"},
        {"ID = ?", {qint64(3000000000)}, "ID = :(3000000000):"},
        {"X = ?", {2.5}, "X = :(2.5):"},
        {"X = ?", {QVariant()}, "X = :(null):"},
        {"LogonName = ?", {QStringLiteral("ПРОВ ?")}, "LogonName = :('ПРОВ ?'):"},
        // a ? inside a quoted literal is text, not a parameter
        {"Name = '?' and MO = ?", {5}, "Name = '?' and MO = :(5):"},
        {"a = ? and b = ?", {1}, "a = :(1): and b = ?"},
    };
    // Streaming c.where names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(RegisterClient::inlinedWhere(QString::fromUtf8(c.where), c.params),
                  QString::fromUtf8(c.expected))
            << c.where;
}

// Whether a client's TCP connection to the loopback port is open on both
// ends (Linux: /proc/net/tcp, state 01); once the server closed its end the
// client's side waits in CLOSE_WAIT.
bool connectionEstablishedTo(int port)
{
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    // The first line only names the columns, so it is read and dropped before the data rows.
    std::getline(tcp, line); // the column titles
    char remotePort[8];
    // /proc/net/tcp writes ports as four uppercase hex digits after a colon, so port 8080 becomes
    // ":1F90". The ends_with check therefore matches the port alone.
    std::snprintf(remotePort, sizeof remotePort, ":%04X", port);
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // The first four columns are slot, local address, remote address and state; the rest of
        // the line is ignored.
        fields >> slot >> local >> remote >> state;
        // The server's socket has the port on its local side, so matching the remote side picks
        // out the client's end. State 01 means that end is still established.
        if (state == "01" && remote.ends_with(remotePort))
            return true;
    }
    return false;
}

// A stand-in server that records what reaches it and answers as told.
class RecordingServer {
public:
    // `idleSeconds`: how long an idle keep-alive connection stays open.
    explicit RecordingServer(time_t idleSeconds = 5)
    {
        // A high request count per connection keeps the kept-alive connection from closing after a
        // few requests. Only the idle timeout then ends it, which the reconnection test relies on.
        m_server.set_keep_alive_max_count(1000);
        m_server.set_keep_alive_timeout(idleSeconds);
        // The request is copied into the list before the handler runs. A request therefore shows
        // in requests() even while its handler is still blocked, and AListReadStopsWhenAborted
        // polls for exactly that.
        const auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::function<void(const httplib::Request&, httplib::Response&)> handler;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(req);
                handler = m_handler;
            }
            // Outside the lock: a handler may wait while the test looks on.
            if (handler)
                handler(req, res);
        };
        // The ".*" pattern sends every path for these four methods to the same recorder.
        m_server.Get(".*", record);
        m_server.Post(".*", record);
        m_server.Put(".*", record);
        m_server.Delete(".*", record);
        // The server binds an ephemeral loopback port, and m_port holds the number it chose.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waiting until the server runs keeps the test from calling the client before the server
        // accepts requests.
        while (!m_server.is_running())
            std::this_thread::sleep_for(milliseconds(5));
    }
    ~RecordingServer()
    {
        // stop() must come first, because listen_after_bind only returns once the server is
        // stopped; joining before it would block forever.
        m_server.stop();
        m_thread.join();
    }
    // The handler can be swapped while the server runs, as the session-reopening test does
    // part-way through.
    void onRequest(std::function<void(const httplib::Request&, httplib::Response&)> h)
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(h);
    }
    // This returns a copy, so the caller reads the list without holding the lock while the server
    // keeps appending.
    std::vector<httplib::Request> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    QString port() const { return QString::number(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<httplib::Request> m_requests;
    std::function<void(const httplib::Request&, httplib::Response&)> m_handler;
};

TEST(RegisterClientWire, StampsWithTheServersClock)
{
    RecordingServer server;
    // The server's clock runs two days ahead of ours.
    const quint64 serverNow = dateValueToPackedTime(nowUtcDateValue() + 2);
    server.onRequest([&](const httplib::Request& req, httplib::Response& res) {
        // The Timestamp path answers with the packed time as plain text. A POST gets 201 and a
        // Location whose last segment, 3000000001, the client takes as the new ID; that value is
        // above the 32-bit signed range.
        if (req.path == "/root/Timestamp")
            res.set_content(std::to_string(serverNow), "text/plain");
        else if (req.method == "POST") {
            res.status = 201;
            res.set_header("Location", "Recs/3000000001");
        }
    });
    RegisterModel model;
    RegisterClient client(QStringLiteral("127.0.0.1"), server.port(), model);
    ASSERT_TRUE(client.ServerTimestampSynchronize());
    // The offset is in days, so a two-day lead reads as about 2.0.
    EXPECT_NEAR(client.serverTimeOffset(), 2.0, 0.01);

    Recs r;
    r.setFam(QStringLiteral("Петров"));
    EXPECT_EQ(client.Add(r).valueOr(0), 3000000001);
    EXPECT_EQ(r.id(), 3000000001);

    const auto requests = server.requests();
    // Exactly two requests: the timestamp read, then the POST of the record.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].get_header_value("Content-Type"), "application/json; charset=UTF-8");

    const auto sent = nlohmann::json::parse(requests[1].body);
    const double created = packedTimeToDateValue(sent["Created"].get<quint64>());
    // 1/1440 of a day is one minute. A Created stamp this close to serverNow, two days from the
    // local time, shows the client stamps with the offset applied.
    EXPECT_NEAR(created, packedTimeToDateValue(serverNow), 1.0 / 1440);
    // A new record gets the same stamp as both Created and Modified.
    EXPECT_EQ(sent["Modified"], sent["Created"]);
    EXPECT_EQ(sent["Fam"], "Петров");
}

// Asks for gzip and reads a coded answer as if it had come plain.
TEST(RegisterClientWire, ReadsGzipCodedListAnswers)
{
    // This builds a 3000-row JSON array of ID and Fam objects with Cyrillic text, so the
    // compressed answer spans many reads.
    std::string plain = "[";
    for (int i = 1; i <= 3000; ++i)
        plain += std::string(i > 1 ? "," : "") + R"({"ID":)" + std::to_string(i) + R"(,"Fam":"Фамилия-)" +
                 std::to_string(i) + R"("})";
    plain += "]\n";
    // compressBound plus some slack leaves room for the gzip header and trailer, so one deflate
    // call with Z_FINISH can finish the stream.
    std::string coded(compressBound(uLong(plain.size())) + 64, '\0');
    z_stream z{};
    // windowBits 15 + 16 makes zlib write a gzip wrapper instead of a zlib one, matching the
    // Content-Encoding set below.
    ASSERT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(coded.data());
    z.avail_out = uInt(coded.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer is trimmed to the bytes deflate actually wrote.
    coded.resize(z.total_out);
    deflateEnd(&z);

    RecordingServer server;
    server.onRequest([&](const httplib::Request&, httplib::Response& res) {
        res.set_content(coded, "application/json; charset=UTF-8");
        res.set_header("Content-Encoding", "gzip");
    });
    RegisterModel model;
    RegisterClient client(QStringLiteral("127.0.0.1"), server.port(), model);
    const auto t = client.ExecuteList(QStringLiteral("select ID, Fam from Recs"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rowCount(), 3000);
    // Rows count from 1 and columns from 0 here: row 3000 is the last row and column 1 is Fam.
    EXPECT_EQ(t->text(3000, 1), "Фамилия-3000");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The client must have asked for gzip in Accept-Encoding; the server sends it regardless.
    EXPECT_NE(requests[0].get_header_value("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST(RegisterClientWire, SignsEveryRequestAndClosesTheSessionWhenReleased)
{
    RecordingServer server;
    // The login result is the session id, a plus sign, and 64 characters; the client reads 1234
    // from the part before the plus.
    const std::string result = "1234+" + std::string(64, 'A');
    server.onRequest([&](const httplib::Request& req, httplib::Response& res) {
        // The first Auth request, with neither Password nor Session, opens the handshake and gets
        // a 64-character server nonce. The second carries Password and gets the result; its extra
        // members must be ignored.
        if (req.path == "/root/Auth" && !req.has_param("Password") && !req.has_param("Session"))
            res.set_content(R"({"result":")" + std::string(64, 'b') + R"("})", "application/json");
        else if (req.path == "/root/Auth" && req.has_param("Password"))
            res.set_content(R"({"result":")" + result + R"(","logonid":4,"extra":true})", "application/json");
        else if (req.method == "GET" && req.path == "/root/Options/7")
            res.set_content(R"({"ID":7,"MO":0,"Name":"n","Value":"v"})", "application/json");
    });
    RegisterModel model;
    // The password hash is computed here so the test can rebuild the challenge and the session key
    // on its own.
    const std::string hash = protocol::passwordHashHexa("пароль");
    {
        // The client lives only inside this block, so its destructor's session close is the last
        // request recorded.
        RegisterClient client(QStringLiteral("127.0.0.1"), server.port(), model);
        ASSERT_TRUE(client.SetUser(QStringLiteral("ПРОВ"), QStringLiteral("пароль")));
        EXPECT_EQ(client.sessionId(), 1234u);
        Options o;
        ASSERT_TRUE(client.Retrieve(7, o));
        EXPECT_EQ(o.value(), QStringLiteral("v"));
    }
    const auto requests = server.requests();
    // Four requests: handshake start, password step, record read, and the close on release.
    ASSERT_EQ(requests.size(), 4u);
    // The challenge of the handshake.
    const std::string clientNonce = requests[1].get_param_value("ClientNonce");
    EXPECT_EQ(clientNonce.size(), 64u);
    // The Password parameter is never the password itself. It is the challenge built from the
    // server name, both nonces, the user name and the hash.
    EXPECT_EQ(requests[1].get_param_value("Password"),
              protocol::authChallenge("root", std::string(64, 'b'), clientNonce, "ПРОВ", hash));
    // The record read and the close on release carry valid signatures.
    const std::uint32_t key = protocol::sessionKey(result, hash);
    // The leading slash is dropped from each target. parseSignedUri then splits it into session
    // id, nonce, signature and unsigned URI, and the signature is rebuilt from the session key to
    // compare.
    for (const std::size_t i : {2u, 3u}) {
        const std::string uri = requests[i].target.substr(1);
        const auto signedUri = protocol::parseSignedUri(uri);
        ASSERT_TRUE(signedUri) << uri;
        EXPECT_EQ(signedUri->sessionId, 1234u);
        EXPECT_EQ(signedUri->signature,
                  protocol::uriSignature(key, signedUri->nonceHex, signedUri->unsignedUri));
    }
    // Closing is an Auth request that names the session and the user.
    EXPECT_EQ(requests[3].path, "/root/Auth");
    EXPECT_EQ(requests[3].get_param_value("Session"), "1234");
    EXPECT_EQ(requests[3].get_param_value("UserName"), "ПРОВ");
}

TEST(RegisterClientWire, ReopensASessionTheServerLetExpire)
{
    RecordingServer server;
    int sessions = 0;
    bool expired = true;
    server.onRequest([&](const httplib::Request& req, httplib::Response& res) {
        // Each password step hands out 1000 times the session count, so the first session is 1000
        // and the second 2000. An Auth request carrying Session (a close) matches no branch and
        // gets an empty 200.
        if (req.path == "/root/Auth" && req.has_param("Password")) {
            ++sessions;
            res.set_content(R"({"result":")" + std::to_string(1000 * sessions) + "+" + std::string(64, 'C') +
                                R"("})",
                            "application/json");
        } else if (req.path == "/root/Auth" && !req.has_param("Session")) {
            res.set_content(R"({"result":")" + std::string(64, 'b') + R"("})", "application/json");
        } else if (req.path == "/root/Options/7") {
            // Only the first read is refused with 403; the read after the client reopens the
            // session is answered.
            if (expired) {
                expired = false;
                res.status = 403;
            } else {
                res.set_content(R"({"ID":7,"Value":"v"})", "application/json");
            }
        }
    });
    RegisterModel model;
    RegisterClient client(QStringLiteral("127.0.0.1"), server.port(), model);
    ASSERT_TRUE(client.SetUserHashed(QStringLiteral("U"), QString(64, QLatin1Char('d'))));
    Options o;
    // The 403 makes the client close session 1000, run the handshake again, get 2000, and repeat
    // the read, which then succeeds.
    EXPECT_TRUE(client.Retrieve(7, o));
    EXPECT_EQ(o.value(), QStringLiteral("v"));
    EXPECT_EQ(client.sessionId(), 2000u);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    // The last request is the repeated read, and it must be signed with the new session.
    const auto repeated = protocol::parseSignedUri(requests.back().target.substr(1));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->sessionId, 2000u);

    // A refusal that outlives a fresh session is final: one retry only.
    expired = true;
    // This handler refuses Options/8 every time, so even the read repeated after a new session
    // fails.
    server.onRequest([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/root/Options/8")
            res.status = 403;
        else if (req.path == "/root/Auth" && req.has_param("Password"))
            res.set_content(R"({"result":"3000+)" + std::string(64, 'C') + R"("})", "application/json");
        else if (req.path == "/root/Auth" && !req.has_param("Session"))
            res.set_content(R"({"result":")" + std::string(64, 'b') + R"("})", "application/json");
    });
    const std::size_t before = server.requests().size();
    EXPECT_FALSE(client.Retrieve(8, o));
    // refused read, close, two handshake steps, the repeat
    EXPECT_EQ(server.requests().size() - before, 5u);
}

// A list read stops when another thread aborts it while the server has
// not answered yet.
TEST(RegisterClientWire, AListReadStopsWhenAborted)
{
    RecordingServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool answer = false;
    // The handler holds the request open until the test sets answer, so the client is still
    // waiting when abort() comes.
    server.onRequest([&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return answer; });
        res.set_content(R"({"fieldCount":1,"values":["id",1,2,3],"rowCount":3})", "application/json");
    });
    RegisterModel model;
    RegisterClient client(QStringLiteral("127.0.0.1"), server.port(), model);
    // The optional tells "the reader never finished" apart from a failed result.
    std::optional<RegisterResult<TableResult>> aborted;
    std::thread reader([&] { aborted = client.ExecuteList(QStringLiteral("SELECT id FROM Recs")); });
    // The request shows here before its handler blocks, so abort() lands while the read is in
    // flight.
    while (server.requests().empty())
        std::this_thread::sleep_for(milliseconds(5));
    client.abort();
    reader.join();
    ASSERT_TRUE(aborted);
    EXPECT_FALSE(*aborted);
    {
        // Releasing the handler lets its server thread finish, so the next read and the server's
        // stop at the end are not held up.
        std::lock_guard lock(mutex);
        answer = true;
    }
    released.notify_all();
    EXPECT_TRUE(client.ExecuteList(QStringLiteral("SELECT id FROM Recs"))); // the next read is whole
}

TEST(RegisterClientWire, ReconnectsWhenTheServerClosedTheConnection)
{
    // The server drops a keep-alive connection idle for a second, without notice.
    RecordingServer server(1);
    server.onRequest([](const httplib::Request&, httplib::Response& res) {
        res.set_content("135838620510", "text/plain");
    });
    RegisterModel model;
    RegisterClient client(QStringLiteral("127.0.0.1"), server.port(), model);
    EXPECT_TRUE(client.ServerTimestampSynchronize());
    // After the first sync the client keeps the connection open, which is the starting point this
    // test needs.
    ASSERT_TRUE(connectionEstablishedTo(server.port().toInt()));
    const auto until = steady_clock::now() + seconds(30);
    // Polling for up to 30 seconds waits until the server has closed its end and the client's side
    // has left the established state.
    while (connectionEstablishedTo(server.port().toInt()) && steady_clock::now() < until)
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_FALSE(connectionEstablishedTo(server.port().toInt())) << "the server kept the idle connection";
    // The second sync must open a new connection instead of failing on the dead one.
    EXPECT_TRUE(client.ServerTimestampSynchronize());
    // Exactly two requests reached the server: a failed write on the dead connection never reaches
    // it.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(RegisterClientWire, FailuresOfTheTransportReadAsNotFoundWithinTheTimeOuts)
{
    // A listener that accepts and answers nothing until the test ends, and a
    // port nobody listens on.
    std::mutex held;
    std::condition_variable testEnded;
    bool ended = false;
    httplib::Server silent;
    // The handler accepts the request and never answers until ended is set, so the client can only
    // run out of time.
    silent.Get(".*", [&](const httplib::Request&, httplib::Response&) {
        std::unique_lock lock(held);
        testEnded.wait(lock, [&] { return ended; });
    });
    const int silentPort = silent.bind_to_any_port("127.0.0.1");
    std::thread t([&] { silent.listen_after_bind(); });
    while (!silent.is_running())
        std::this_thread::sleep_for(milliseconds(5));
    int freePort = 0;
    {
        // The probe binds a free port and closes it at the end of this block, leaving a port with
        // no listener behind it.
        httplib::Server probe;
        freePort = probe.bind_to_any_port("127.0.0.1");
    }

    RegisterModel model;
    for (const int port : {silentPort, freePort}) {
        // The three timeouts of 300 keep each failing call well under the 1200 ms the check below
        // allows.
        RegisterClient client(QStringLiteral("127.0.0.1"), QString::number(port), model,
                              ClientTimeouts{300, 300, 300});
        const auto start = steady_clock::now();
        const RegisterResult<void> sync = client.ServerTimestampSynchronize();
        EXPECT_FALSE(sync);
        EXPECT_LT(steady_clock::now() - start, milliseconds(1200)) << port;
        // No HTTP status was ever received, so lastStatus stays 0.
        EXPECT_EQ(client.lastStatus(), 0);
        // error() is read only on failure.
        if (!sync.ok()) {
            // Not reached, whichever way the transport tells it: never a refusal.
            const RegisterError::Reason reason = sync.error().reason;
            EXPECT_TRUE(reason == RegisterError::Reason::Unreachable || reason == RegisterError::Reason::ConnectionLost)
                << int(reason);
            EXPECT_EQ(sync.error().status, 0);
        }
        // Each other entry point fails the same way instead of hanging or throwing.
        EXPECT_FALSE(client.SetUser(QStringLiteral("A"), QStringLiteral("B")));
        Recs r;
        EXPECT_FALSE(client.Retrieve(1, r));
        // A failed Retrieve leaves the record's id at 0.
        EXPECT_EQ(r.id(), 0);
        EXPECT_FALSE(client.Retrieve(QStringLiteral("Fam = ?"), {QStringLiteral("x")}, r));
        EXPECT_FALSE(client.Add(r));
        EXPECT_FALSE(client.Update(r));
        EXPECT_FALSE(client.ExecuteList(QStringLiteral("SELECT 1")));
        EXPECT_FALSE(client.BatchSend(client.BatchStart(tables::Recs, 100)));
    }
    // A port that is not a number reaches nothing, without trouble.
    RegisterClient bad(QStringLiteral("127.0.0.1"), QStringLiteral("80x"), model, ClientTimeouts{300, 300, 300});
    // Only a false result is expected for the port "80x".
    EXPECT_FALSE(bad.ServerTimestampSynchronize());
    {
        // Setting ended wakes the blocked handler, so stop() and join() below can return.
        std::lock_guard lock(held);
        ended = true;
    }
    testEnded.notify_all();
    silent.stop();
    t.join();
}

// Each test gets a fresh RegisterTestServer through this fixture.
class RegisterClientServer : public ::testing::Test {
protected:
    RegisterTestServer server;
};

TEST_F(RegisterClientServer, SessionsOpenWithEitherPasswordFormAndClose)
{
    auto client = server.client();
    Options probe;
    // Nothing without a session.
    // The refusal comes with its status and the server's own words.
    const auto checkRefused = [](const RegisterResult<void>& r, int status) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().reason, RegisterError::Reason::Refused);
        EXPECT_EQ(r.error().status, status);
        EXPECT_FALSE(r.error().serverText.isEmpty());
        EXPECT_EQ(r.error().cause(), r.error().serverText);
    };
    checkRefused(client->Retrieve(QStringLiteral("Name = ?"), {QStringLiteral("x")}, probe), 403);

    const RegisterResult<void> wrong = client->SetUser(server.serviceName(), QStringLiteral("wrong"));
    checkRefused(wrong, 403);
    if (!wrong.ok()) {
        // A wrong password is refused with 403, and the server's text starts with "Authentication
        // Failed".
        EXPECT_TRUE(wrong.error().serverText.startsWith(QStringLiteral("Authentication Failed")))
            << wrong.error().serverText.toStdString();
    }
    // A failed SetUser leaves the client with no session.
    EXPECT_FALSE(client->hasSession());
    ASSERT_TRUE(client->SetUser(server.serviceName(), QString::fromStdString(server.servicePassword())));
    const RegisterResult<void> missing = client->Retrieve(QStringLiteral("Name = ?"), {QStringLiteral("x")}, probe);
    ASSERT_FALSE(missing);
    // With a session, a where-text that matches nothing is answered with status 200 and reads as
    // NotFound, not Refused.
    EXPECT_EQ(missing.error().reason, RegisterError::Reason::NotFound); // answered: simply not found
    EXPECT_EQ(missing.error().status, 200);
    const quint32 first = client->sessionId();

    // A new SetUser replaces the session: the old one is closed on the server.
    ASSERT_TRUE(client->SetUserHashed(server.serviceName(), server.servicePasswordHash()));
    // The hashed form logs in too, and it yields a different session id.
    EXPECT_NE(client->sessionId(), first);
    client->SessionClose();
    // Closing is answered with 200. After it the client has no session, so the list below fails.
    EXPECT_EQ(client->lastStatus(), 200);
    EXPECT_FALSE(client->hasSession());
    EXPECT_FALSE(client->ExecuteList(QStringLiteral("SELECT ID FROM Options")));
}

// A connection copy reads in the session it was given and never closes
// it; once that session has gone it opens one of its own. Its listener
// hears the rows as they arrive and can stop the read.
TEST_F(RegisterClientServer, AConnectionCopySharesTheSessionButNeverClosesIt)
{
    auto client = server.adminClient();
    const quint32 session = client->sessionId();
    const QString sql = QStringLiteral("SELECT ID, Name FROM Options");
    {
        std::unique_ptr<RegisterClient> copy = client->connectionCopy();
        int heard = -1;
        // The listener gets the parser as rows arrive; returning true lets the read go on. heard
        // ends at the last rowsRead, which must equal the table's row count.
        const auto table = copy->ExecuteList(sql, [&](const TableStreamParser& read) {
            heard = read.rowsRead();
            return true;
        });
        ASSERT_TRUE(table);
        EXPECT_EQ(heard, table->rowCount());
        EXPECT_EQ(copy->sessionId(), session);
        // A listener that returns false stops the read, and the read then counts as failed.
        EXPECT_FALSE(copy->ExecuteList(sql, [](const TableStreamParser&) { return false; }));
    }
    // Still open: the client reads without opening another.
    EXPECT_TRUE(client->ExecuteList(sql));
    EXPECT_EQ(client->sessionId(), session);

    // This copy outlives the session the original closes, so its next read must open a session of
    // its own with a new id.
    std::unique_ptr<RegisterClient> copy = client->connectionCopy();
    client->SessionClose();
    EXPECT_TRUE(copy->ExecuteList(sql));
    EXPECT_NE(copy->sessionId(), session);
}

TEST_F(RegisterClientServer, RecordsRoundTripThroughTheServer)
{
    auto client = server.adminClient();
    ASSERT_TRUE(client->hasSession());

    Recs r;
    // The apostrophe in the surname tests quoting on write and in the where-text below.
    r.setFam(QStringLiteral("О'Нил"));
    r.setDr(DateValue::fromDate(QDate(1950, 5, 17)));
    // 0.4375 of a day is 10:30, so the time of day must survive the round trip along with the
    // date.
    r.setDateXEB(DateValue(double(daysFromCivil(2024, 4, 1)) + 0.4375));
    r.setStatus(2);
    // Add stamps r and sets its id; valueOr(0) turns a failure into 0 so the check catches it.
    const qint64 id = client->Add(r).valueOr(0);
    ASSERT_GT(id, 0);

    Recs back;
    ASSERT_TRUE(client->Retrieve(id, back));
    EXPECT_EQ(back.fam(), QStringLiteral("О'Нил"));
    EXPECT_EQ(back.dr(), r.dr());
    EXPECT_DOUBLE_EQ(back.dateXEB().days(), r.dateXEB().days());
    // A date never set reads back as null, not as day zero.
    EXPECT_TRUE(back.dateMO().isNull());
    // Created is written into r by Add, so the stored and local stamps agree and are non-zero.
    EXPECT_EQ(back.created(), r.created());
    EXPECT_NE(back.created(), 0u);

    // Found by a where-text whose parameter holds a quote.
    Recs byName;
    ASSERT_TRUE(client->Retrieve(QStringLiteral("Fam = ?"), {QStringLiteral("О'Нил")}, byName));
    EXPECT_EQ(byName.id(), id);

    // Named fields only: the others keep their stored value.
    back.setFam(QStringLiteral("Changed"));
    back.setStatus(1);
    // Only Status is written; the changed Fam stays local, as the checks below confirm.
    ASSERT_TRUE(client->Update(back, {QStringLiteral("Status")}));
    Recs after;
    ASSERT_TRUE(client->Retrieve(id, after));
    EXPECT_EQ(after.status(), 1);
    EXPECT_EQ(after.fam(), QStringLiteral("О'Нил"));
    EXPECT_EQ(after.created(), r.created());

    const auto list = client->RetrieveList<Recs>(QStringLiteral("Status = ?"), {1}).valueOr({});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id(), id);
    // A list the server refuses is a failure, not an empty list.
    EXPECT_FALSE(client->RetrieveList<Recs>(QStringLiteral("NoSuchField = ?"), {1}));

    ASSERT_TRUE(client->Delete(tables::Recs, id));
    Recs gone;
    gone.setFam(QStringLiteral("stale"));
    // A failed Retrieve resets the record instead of leaving stale values: id 0 and an empty Fam.
    EXPECT_FALSE(client->Retrieve(id, gone));
    EXPECT_EQ(gone.id(), 0);
    EXPECT_EQ(gone.fam(), QString());
}

TEST_F(RegisterClientServer, BatchesAndLinks)
{
    auto client = server.adminClient();
    // The batch is started with 2 yet takes three records, and BatchSend must deliver all three.
    RegisterBatch batch = client->BatchStart(tables::Diagnose, 2);
    for (const char* code : {"A00", "B01", "C02"}) {
        Diagnose d;
        d.setCode(QString::fromLatin1(code));
        d.setDesc(QStringLiteral("диагноз"));
        batch.Add(d);
    }
    std::vector<qint64> results;
    ASSERT_TRUE(client->BatchSend(batch, &results));
    // An empty where-text lists every row of the table.
    const auto rows = client->RetrieveList<Diagnose>(QString()).valueOr({});
    ASSERT_EQ(rows.size(), 3u);

    RegisterBatch update = client->BatchStart(tables::Diagnose, 100);
    // rows[1] is B01, so the update and delete below touch the second and third records added.
    Diagnose changed = rows[1];
    changed.setDesc(QStringLiteral("изменён"));
    update.Update(changed);
    update.Delete(rows[2].id());
    ASSERT_TRUE(client->BatchSend(update));
    const auto after = client->RetrieveList<Diagnose>(QString()).valueOr({});
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].desc(), QStringLiteral("изменён"));
    EXPECT_EQ(after[1].code(), QStringLiteral("B01"));

    Recs c;
    ASSERT_GT(client->Add(c).valueOr(0), 0);
    LS drug;
    drug.setName(QStringLiteral("DRUG"));
    ASSERT_GT(client->Add(drug).valueOr(0), 0);
    RecsLS link;
    link.setDoz(QStringLiteral("10 mg"));
    link.setDateNazn(DateValue::fromDate(QDate(2024, 5, 1)));
    // The link between c and drug is added as a RecsLS record holding the dose and prescription
    // date.
    ASSERT_GT(client->ManyAdd(c.id(), drug.id(), link).valueOr(0), 0);
    const auto links = client->FillMany(c.id()).valueOr({});
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].dest(), drug.id());
    EXPECT_EQ(links[0].doz(), QStringLiteral("10 mg"));
    // The link has no DateVipis, so it counts as prescribed and not as dispensed.
    const auto prescribed = client->DestGetJoined(c.id(), QStringLiteral("Date(DateVipis) is Null"));
    ASSERT_TRUE(prescribed);
    EXPECT_EQ(*prescribed, std::vector<qint64>{drug.id()});
    const auto dispensed = client->DestGetJoined(c.id(), QStringLiteral("Date(DateVipis) is not Null"));
    ASSERT_TRUE(dispensed);
    EXPECT_TRUE(dispensed->empty());
}

// The SQL of a list query travels as the body of a GET: the server can only
// answer this one by reading it.
TEST_F(RegisterClientServer, SendsListSqlAsAGetBodyAndReadsLargeResultsQuickly)
{
    auto client = server.adminClient();
    // 60,000 rows of about 200 bytes each come back as ~12 MB of JSON.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
        "SELECT i AS ID, printf('%0180d', i) AS Payload, 'Фамилия' AS Fam FROM n");
    const auto start = steady_clock::now();
    const auto t = client->ExecuteList(sql);
    const auto elapsed = steady_clock::now() - start;
    ASSERT_TRUE(t);
    EXPECT_EQ(t->rowCount(), 60000);
    // Column 2 is Fam, the third selected column, read in the last row.
    EXPECT_EQ(t->text(60000, 2), "Фамилия");
    EXPECT_LT(elapsed, seconds(5));
}

TEST(RegisterClientTls, TalksToOurServerOverHttpsAndChecksItsCertificate)
{
    test::TestServer server(false);
    server.addUser("prov", "prov-pw", "User", 4, 1);
    // enableTls returns the authority the client must trust, passed in below as ca.
    const QString ca = QString::fromStdString(server.enableTls());
    server.start();
    const QString host = QString::fromStdString(server.host());
    const QString port = QString::number(server.port());
    RegisterModel model;

    // The last argument turns TLS on and names the authority that must have signed the server's
    // certificate.
    RegisterClient c(host, port, model, ClientTimeouts::standard(), {true, ca});
    ASSERT_TRUE(c.ServerTimestampSynchronize());
    ASSERT_TRUE(c.SetUser(QStringLiteral("prov"), QStringLiteral("prov-pw")));
    Options o;
    o.setMO(1);
    o.setName(QStringLiteral("tls"));
    o.setValue(QStringLiteral("über TLS"));
    ASSERT_GT(c.Add(o).valueOr(0), 0);
    Options back;
    ASSERT_TRUE(c.Retrieve(o.id(), back));
    EXPECT_EQ(back.value(), QStringLiteral("über TLS"));
    const auto list = c.ExecuteList(QStringLiteral("select Name from Options where ID = ") + QString::number(o.id()));
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list->rowCount(), 1);

    // A certificate no trusted authority signed is refused, and so is plain HTTP.
    RegisterClient untrusted(host, port, model, ClientTimeouts::standard(), {true, {}});
    const RegisterResult<void> refused = untrusted.ServerTimestampSynchronize();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, RegisterError::Reason::CertificateRefused);
    // A client without TLS also fails on the TLS port, but not with a certificate refusal.
    RegisterClient plain(host, port, model);
    const RegisterResult<void> unanswered = plain.ServerTimestampSynchronize();
    ASSERT_FALSE(unanswered);
    EXPECT_NE(unanswered.error().reason, RegisterError::Reason::CertificateRefused);
}

} // namespace
} // namespace kantira
