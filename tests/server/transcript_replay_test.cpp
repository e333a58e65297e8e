// Replays the recorded client side of the reference transcript against our
// server and compares the answers byte for byte where they do not depend on
// time or on random session values.
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace kantira::test {
namespace {

// One recorded request or response: its first line, its headers in transcript order, and a body
// that stays empty when the recorded Content-Length is 0.
struct Message {
    std::string startLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Returns the value of the first header whose name matches exactly, case included, or an empty
    // string when none does, so an absent header compares equal to an empty reply field.
    std::string header(const std::string& name) const
    {
        for (const auto& [k, v] : headers)
            if (k == name)
                return v;
        return {};
    }
};

struct Exchange {
    int number = 0;
    Message request;
    Message response;
};

// Reads the exchanges of one section of the transcript. Bodies are cut by
// their Content-Length after the shown CR LF sign is turned back into CR LF.
std::vector<Exchange> parseSection(const std::string& text)
{
    std::vector<Exchange> out;
    const std::regex exchangeHead(R"(======== exchange (\d+) )");
    std::size_t pos = 0;
    // Reads a start line, then header lines up to the first empty line, splitting each at the
    // first ": "; `at` is left just past the message so the caller can search on from there.
    auto readMessage = [&](std::size_t& at) {
        Message m;
        std::size_t eol = text.find('\n', at);
        m.startLine = text.substr(at, eol - at);
        at = eol + 1;
        while (true) {
            eol = text.find('\n', at);
            const std::string line = text.substr(at, eol - at);
            at = eol + 1;
            if (line.empty())
                break;
            const std::size_t colon = line.find(": ");
            m.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        // The body is cut by its declared length, not by line ends, so a body holding line breaks
        // or CR LF is read whole.
        const std::size_t length = std::stoul(m.header("Content-Length"));
        if (length == 0) {
            // An empty body is shown as a marker line, so that whole line is skipped.
            at = text.find('\n', at) + 1; // "(no body)"
        } else {
            m.body = text.substr(at, length);
            at += length;
        }
        return m;
    };
    std::smatch match;
    while (true) {
        // Searching from `pos`, the end of the previous response, keeps an exchange from being
        // read twice.
        const std::size_t head = text.find("======== exchange ", pos);
        if (head == std::string::npos)
            break;
        const std::string line = text.substr(head, text.find('\n', head) - head);
        if (!std::regex_search(line, match, exchangeHead))
            break;
        Exchange e;
        e.number = std::stoi(match[1]);
        // 12 and 13 are the lengths of the request and response marker lines with their line
        // break, so `at` lands on the first character of the start line.
        std::size_t at = text.find(">>> request\n", head) + 12;
        e.request = readMessage(at);
        at = text.find("<<< response\n", at) + 13;
        e.response = readMessage(at);
        out.push_back(std::move(e));
        pos = at;
    }
    return out;
}

std::string loadTranscript()
{
    std::ifstream in(std::string(KANTIRA_SOURCE_DIR) + "/tests/server/data/protocol-transcript.txt",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // "␍" followed by a line break stands for CR LF on the wire.
    const std::string sign = "\xE2\x90\x8D\n";
    // Moving on by two after each replacement steps past the new CR LF, so the replaced text is
    // not scanned again.
    for (std::size_t p = 0; (p = text.find(sign, p)) != std::string::npos; p += 2)
        text.replace(p, sign.size(), "\r\n");
    return text;
}

struct RequestLine {
    std::string method;
    std::string uri;
};

// The method is the text before the first space and the URI the text between the first and last
// space: "GET /root/Timestamp HTTP/1.1" gives GET and /root/Timestamp.
RequestLine splitRequestLine(const std::string& line)
{
    const std::size_t a = line.find(' ');
    const std::size_t b = line.rfind(' ');
    return {line.substr(0, a), line.substr(a + 1, b - a - 1)};
}

TEST(TranscriptReplay, MainRunAnswersAsTheReferenceServer)
{
    const std::string text = loadTranscript();
    // The main run is everything before the appendix heading; the appendix holds the refused login
    // checked by the other test.
    const std::string mainRun = text.substr(0, text.find("APPENDIX A"));
    const std::vector<Exchange> exchanges = parseSection(mainRun);
    ASSERT_EQ(exchanges.size(), 20u);

    TestServer server(false);
    server.addUser("АДМИН", "service secret", "Supervisor", 2, 0);
    server.start();
    ProtocolClient client(server.host(), server.port());
    ASSERT_TRUE(client.login("АДМИН", "service secret"));

    // Session number found in the recorded URIs; it is swapped for the number this server granted,
    // since session values differ from run to run.
    const std::string recordedSession = "35950914";
    int replayed = 0;
    for (const Exchange& e : exchanges) {
        SCOPED_TRACE("exchange " + std::to_string(e.number));
        RequestLine rl = splitRequestLine(e.request.startLine);
        // Login steps carry no Session= parameter and are skipped; an Auth request that names a
        // session is replayed.
        if (rl.uri.starts_with("/root/Auth?") && rl.uri.find("Session=") == std::string::npos)
            continue; // the handshake was done above with our own nonces
        Reply reply;
        const std::size_t sig = rl.uri.find("session_signature=");
        if (sig == std::string::npos) {
            reply = client.raw(rl.method, rl.uri, e.request.body);
        } else {
            // Drops the leading slash and the signature with the separator before it:
            // /root/X?a=1&session_signature=... leaves root/X?a=1, which is then signed afresh
            // with this client's key and nonce.
            std::string uri = rl.uri.substr(1, sig - 2);
            if (const std::size_t s = uri.find("Session=" + recordedSession); s != std::string::npos)
                uri.replace(s + 8, recordedSession.size(), std::to_string(client.sessionId()));
            reply = client.raw(rl.method, '/' + client.sign(uri), e.request.body);
        }
        ++replayed;
        // The status code is the three characters after "HTTP/1.1 ", which is nine characters
        // long.
        const int recordedStatus = std::stoi(e.response.startLine.substr(9, 3));
        EXPECT_EQ(reply.status, recordedStatus);
        EXPECT_EQ(reply.location, e.response.header("Location"));
        EXPECT_EQ(reply.contentType, e.response.header("Content-Type"));
        // The timestamp changes with each run, so only its length is compared.
        if (rl.uri == "/root/Timestamp") {
            EXPECT_EQ(reply.body.size(), e.response.body.size()); // a time of this decade
        } else {
            EXPECT_EQ(reply.body, e.response.body);
        }
    }
    // Two of the twenty exchanges are expected to be skipped login steps. The replayed requests
    // are then expected to have closed this client's session, so the signed request below must get
    // 403.
    EXPECT_EQ(replayed, 18);
    // The closed session is gone.
    EXPECT_EQ(client.get("root/Options/1").status, 403);
}

TEST(TranscriptReplay, RefusedLoginLooksLikeTheReference)
{
    const std::string text = loadTranscript();
    const std::vector<Exchange> refused = parseSection(text.substr(text.find("APPENDIX A")));
    ASSERT_GE(refused.size(), 3u);
    // The third exchange of the appendix holds the refused login's answer; the start-line check
    // below confirms that it is a 403.
    const Message& recorded = refused[2].response;

    TestServer server(false);
    server.addUser("PROV1", "right", "User", 4, 1);
    server.start();
    ProtocolClient client(server.host(), server.port());
    EXPECT_FALSE(client.login("PROV1", "wrong"));
    // lastLogon holds the reply to the last handshake step that was sent, here the refused one.
    const Reply& r = client.lastLogon();
    EXPECT_EQ(recorded.startLine, "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.contentType, recorded.header("Content-Type"));
    // Same layout: CR LF between members, the same text up to the reason.
    const std::regex layout("\\{\r\n\"errorCode\":403,\r\n\"errorText\":\"Authentication Failed: [^\"]+\"\r\n\\}");
    EXPECT_TRUE(std::regex_match(recorded.body, layout)) << recorded.body;
    EXPECT_TRUE(std::regex_match(r.body, layout)) << r.body;
}

} // namespace
} // namespace kantira::test
