// Pure parts of the server, tested in process: inline parameters, rights
// text, text comparison, number text, command line.
#include "server/security/access_rights.h"
#include "server/command_line.h"
#include "server/answer/content_coding.h"
#include "server/storage/inline_parameters.h"
#include "server/answer/json_text.h"
#include "server/answer/list_cache.h"
#include "server/security/session_manager.h"
#include "server/storage/sqlite_connection.h"
#include "server/storage/text_collation.h"
#include "server/http/work_queue.h"

#include "common/protocol_crypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <random>
#include <zlib.h>

#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace kantira::server {
namespace {

using T = SqlValue::Type;

// Calls server parts directly in the test process, with no running server. The parts covered are
// inline SQL parameters, access rights text, case-free comparison and LIKE, the JSON text of
// numbers and strings, session nonces and signatures, the command line, gzip choice and coding,
// the list cache, pooled body blocks, keyed statements and the per-account work queue. Most tests
// are tables of cases run in a loop, with each input named in the failure message. String escaping
// is also compared with referenceJsonString on random mixes of pieces, and Gate holds a work-queue
// worker busy until released.
TEST(InlineParameters, ExtractsWellFormedValues)
{
    // sql is the input, rewritten is the expected output with one ? for each extracted value, and
    // values lists those values in order.
    struct Case {
        const char* sql;
        const char* rewritten;
        std::vector<std::pair<T, std::string>> values; // type and text/bytes or number text
    } cases[] = {
        {"a = :('it''s'):", "a = ?", {{T::Text, "it's"}}},
        {"a = :(\"x\"\"y\"):", "a = ?", {{T::Text, "x\"y"}}},
        {"a = :('\xEF\xBF\xB1" "2018-03-05'):", "a = ?", {{T::Text, "2018-03-05"}}},
        {"a in (:(1):,:(-2):,:(3.5):,:(1e3):,:(NULL):)", "a in (?,?,?,?,?)",
         {{T::Integer, "1"}, {T::Integer, "-2"}, {T::Real, "3.5"}, {T::Real, "1000"}, {T::Null, ""}}},
        {"b = :(\xEF\xBF\xB0" "AP8=):", "b = ?", {{T::Blob, std::string("\x00\xff", 2)}}},
        {"s = ':(1):' and t = :(2):", "s = ':(1):' and t = ?", {{T::Integer, "2"}}},
        // malformed ones stay as written
        {"a = :(abc):", "a = :(abc):", {}},
        {"a = :('open", "a = :('open", {}},
        {"a = :(1", "a = :(1", {}},
        {"a = :('x'", "a = :('x'", {}},
        {"a = :(-):", "a = :(-):", {}},
    };
    // A value written between ":(" and "):" is extracted. Quoted text may use doubled quotes.
    // Integral numbers become Integer, while a fraction or exponent gives Real, so 1e3 gives the
    // Real 1000. A marker inside a single-quoted literal stays as text. A malformed marker, such
    // as a bare word, a missing close or a lone minus sign, is left as written and gives no value.
    for (const Case& c : cases) {
        const InlineParameters p = InlineParameters::extract(c.sql);
        EXPECT_EQ(p.sql, c.rewritten) << c.sql;
        ASSERT_EQ(p.values.size(), c.values.size()) << c.sql;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const SqlValue& v = p.values[i];
            EXPECT_EQ(v.type, c.values[i].first) << c.sql << " #" << i;
            // Integers are compared as decimal text and reals with EXPECT_DOUBLE_EQ, so the
            // expected text "1000" matches the parsed 1e3.
            switch (v.type) {
            case T::Integer: EXPECT_EQ(std::to_string(v.integer), c.values[i].second); break;
            case T::Real: EXPECT_DOUBLE_EQ(v.real, std::stod(c.values[i].second)); break;
            case T::Text:
            case T::Blob: EXPECT_EQ(v.bytes, c.values[i].second); break;
            case T::Null: break;
            }
        }
    }
}

TEST(AccessRights, ParsesSetsAndRangesAndWritesThemBack)
{
    // As the checks show, the first field holds the execute bits. After it, each verb in turn
    // (Get, Post, Put, Delete) lists IDs and ranges up to a 0: here Get allows 1 and 4 to 6, Post
    // allows 3, Put allows nothing and Delete allows 12.
    const auto r = AccessRights::parse("1,1,4-6,0,3,0,0,12,0");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->executeBits(), 1u);
    EXPECT_TRUE(r->allows(Verb::Get, 1));
    EXPECT_FALSE(r->allows(Verb::Get, 2));
    EXPECT_TRUE(r->allows(Verb::Get, 5));
    EXPECT_FALSE(r->allows(Verb::Get, 7));
    EXPECT_TRUE(r->allows(Verb::Post, 3));
    EXPECT_FALSE(r->allows(Verb::Put, 3));
    EXPECT_TRUE(r->allows(Verb::Delete, 12));
    EXPECT_FALSE(r->allows(Verb::Delete, 0));
    // Writing back gives the same text, with ranges kept as ranges.
    EXPECT_EQ(r->toText(), "1,1,4-6,0,3,0,0,12,0");
    const auto all = AccessRights::parse("127,1-256,0,1-256,0,1-256,0,1-256,0");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->allows(Verb::Put, 256));
    // Refused texts include an empty string, a non-number, too few lists, a reversed range, a
    // letter in a list and negative execute bits.
    for (const char* bad : {"", "x", "1,1", "1,1,0,0,0", "1,5-2,0,0,0,0", "1,a,0,0,0,0", "-1,0,0,0,0"})
        EXPECT_FALSE(AccessRights::parse(bad)) << bad;
}

TEST(TextCollation, IgnoresCaseOfLatinAndCyrillicLetters)
{
    // sign is the expected sign of compareNoCase(a, b), and its negation is expected for the
    // reversed call.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Иванов", "иванов", 0}, {"ЁЛКА", "ёлка", 0}, {"abc", "ABC", 0}, {"Straße", "STRAßE", 0},
        {"Ёж", "Еж", -1}, /* code point order: Ё before А */ {"а", "б", -1}, {"Б", "а", 1}, {"abc", "abcd", -1}, {"", "", 0},
        {"z", "а", -1}, // Latin before Cyrillic
        {"\xFF", "\xFE", 1}, // malformed bytes still order
    };
    for (const Case& c : cases) {
        const int r = compareNoCase(c.a, c.b);
        // Only the sign of the result is compared, and the reversed call must give the opposite
        // sign.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        const int back = compareNoCase(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " / " << c.a;
    }
}

TEST(TextCollation, LikeMatchesPatternsIgnoringCase)
{
    // In the patterns, % matches any run of characters, including none, and _ matches exactly one
    // character. In "И_анов", _ matches the two-byte letter в, which shows that _ counts
    // characters rather than bytes. Ё and Е stay distinct letters.
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"ИВ%", "Иванов", true}, {"ив%", "ИВАНОВ", true}, {"%нов", "Иванов", true},
        {"И_анов", "Иванов", true}, {"И_нов", "Иванов", false}, {"%", "", true},
        {"_", "", false}, {"123%", "123-456", true}, {"%a%b%", "xxAyyB", true}, {"%a%b", "ab c", false},
        {"Ё%", "ёлкин", true}, {"Е%", "ёлкин", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(likeNoCase(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(JsonText, RealsUseTheShortestRoundTripText)
{
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.5, "1.5"}, {0.1, "0.1"}, {2.0, "2"}, {-0.25, "-0.25"}, {1e300, "1e+300"},
        {1.0 / 3, "0.333333333333333"}, {43164.5, "43164.5"}, {1e-6, "1e-06"}, {123456.0, "123456"},
        {1e15, "1e+15"}, {std::nan(""), "null"}, {HUGE_VAL, "null"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendJsonDouble(out, c.v);
        EXPECT_EQ(out, c.text);
    }
}

TEST(JsonText, StringsAndErrorBodies)
{
    std::string s;
    appendJsonString(s, "a\"b\\c\n\x01 тест");
    EXPECT_EQ(s, "\"a\\\"b\\\\c\\n\\u0001 тест\"");
    // The error body puts CRLF between its parts, which the server tests compare as exact text.
    EXPECT_EQ(errorBody(404, "Not Found"), "{\r\n\"errorCode\":404,\r\n\"errorText\":\"Not Found\"\r\n}");
    std::string bytes;
    // Base64 must round-trip zero and high bytes, and a '*' makes the decode fail.
    ASSERT_TRUE(base64Decode(base64Encode(std::string("\x00\x01\xfe\xff", 4)), bytes));
    EXPECT_EQ(bytes, std::string("\x00\x01\xfe\xff", 4));
    EXPECT_FALSE(base64Decode("a*b=", bytes));
    std::string object;
    // Fields written through the chained writer are escaped like any other string; close ends the
    // object.
    JsonObjectWriter(object).field("result", "x\"y").field("timeout", -5).close();
    EXPECT_EQ(object, "{\"result\":\"x\\\"y\",\"timeout\":-5}");
}

TEST(JsonText, StringsAreAlwaysValidUtf8)
{
    // in is the raw text and out the expected content between the quotes. Each byte that cannot
    // start a valid, shortest-form sequence becomes one U+FFFD, so a three-byte overlong form
    // gives three replacements.
    const struct {
        std::string in, out;
    } cases[] = {
        {"тест ёЁ €𝄞", "тест ёЁ €𝄞"},              // well-formed 2, 3 and 4 byte sequences
        {"a\xFF" "b", "a\uFFFDb"},                 // a byte that is never UTF-8
        {"\xD0", "\uFFFD"},                          // cut short at the end
        {"\xD0x", "\uFFFDx"},                        // cut short before ASCII
        {"\x80\xBF", "\uFFFD\uFFFD"},              // stray continuations
        {"\xC0\xAF", "\uFFFD\uFFFD"},              // overlong '/'
        {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\"\xFF\"", "\\\"\uFFFD\\\""},          // escapes around a repair
        {"жж\xC1\x81жж", "жж\uFFFD\uFFFDжж"},     // overlong lead among letter pairs
        {"ж\xD0\xD0ж", "ж\uFFFD\uFFFDж"},         // a lead where a continuation belongs
        {"ж€жж", "ж€жж"},                          // a three-byte letter among pairs
        {"\x7F\x1F\"\\", "\x7F\\u001f\\\"\\\\"},       // DEL passes, controls and quotes do not
    };
    // Runs of plain text are taken sixteen bytes at a time: each case again
    // at every offset into such a run and followed by one.
    const std::string ascii = "abcdefghijklmnopq", cyrillic = "жжжжжжжжжжжжжжжжж";
    for (const auto& c : cases) {
        for (std::size_t pad = 0; pad <= 17; ++pad) {
            for (const std::string* run : {&ascii, &cyrillic}) {
                const std::size_t bytes = run == &ascii ? pad : 2 * pad;
                // For ASCII, before takes pad bytes and after is always the whole 17-byte run. For
                // the Cyrillic run, before takes 2*pad bytes and after takes the rest of 34 bytes,
                // so each case moves across the sixteen-byte steps both as a single byte and as a
                // letter pair.
                const std::string before = run->substr(0, bytes), after = run->substr(0, 2 * 17 - bytes);
                std::string s;
                appendJsonString(s, before + c.in + after);
                EXPECT_EQ(s, '"' + before + c.out + after + '"') << c.in << " after " << pad; // \uFFFD is U+FFFD's UTF-8 here
            }
        }
    }
}

// The escaping as the protocol defines it, one character at a time: the
// fast path must give the same bytes for any mix of plain text, escapes and
// malformed UTF-8, wherever they fall against its sixteen-byte steps.
std::string referenceJsonString(std::string_view in)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        // at returns 0 past the end, so a sequence cut short fails isCont and is replaced.
        const auto at = [&](std::size_t k) { return i + k < in.size() ? static_cast<unsigned char>(in[i + k]) : 0u; };
        const auto isCont = [&](std::size_t k) { return (at(k) & 0xC0) == 0x80; };
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // The lead byte's bits choose the length, and every following byte must be a continuation.
        // ж is D0 B6: (0x10 << 6) | 0x36 gives 0x436.
        if (c < 0x80)
            len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0 && isCont(1))
            len = 2, cp = (c & 0x1Fu) << 6 | (at(1) & 0x3F);
        else if ((c & 0xF0) == 0xE0 && isCont(1) && isCont(2))
            len = 3, cp = (c & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3F);
        else if ((c & 0xF8) == 0xF0 && isCont(1) && isCont(2) && isCont(3))
            len = 4, cp = (c & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 | (at(3) & 0x3F);
        // A sequence longer than its code point needs is overlong: C1 81 decodes to 0x41, which is
        // below 0x80, so it is refused.
        const bool shortest = len == 1 || (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800) ||
                              (len == 4 && cp >= 0x10000);
        // A refusal replaces only the lead byte and moves on by one, so each following
        // continuation byte is then replaced on its own.
        if (len == 0 || !shortest || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out += "\uFFFD";
            ++i;
            continue;
        }
        if (cp == '"' || cp == '\\')
            out += '\\', out += char(cp);
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\r')
            out += "\\r";
        else if (cp == '\t')
            out += "\\t";
        else if (cp == '\b')
            out += "\\b";
        else if (cp == '\f')
            out += "\\f";
        else if (cp < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
            out += buf;
        } else
            out.append(in.substr(i, len));
        i += len;
    }
    return out + '"';
}

TEST(JsonText, StringsMatchTheCharacterByCharacterEscaping)
{
    // The first five pieces are plain ASCII; the rest are escapes, letters of two to four bytes,
    // and malformed pieces, including cut-off ones.
    const std::string_view pieces[] = {"a", "7", " ", "ж", "Ё", "€", "𝄞", "\"", "\\", "\n", "\x01", "\x7F",
                                       "\xD0", "\x80", "\xC1\x81", "\xE0\x80", "\xED\xA0\x80", "\xFF", "\xF4\x90"};
    // A fixed seed makes a failing input repeat from run to run.
    std::mt19937 random(20261216);
    for (int round = 0; round < 20000; ++round) {
        std::string in;
        // Now and then a text of some 200 KB, written a piece at a time.
        const int count = round % 1000 == 0 ? 100000 : int(random() % 40);
        for (int k = 0; k < count; ++k) {
            // Mostly plain text, as lists are.
            const std::size_t pick = random() % 4 ? random() % 5 : random() % std::size(pieces);
            in += pieces[pick];
        }
        std::string out;
        appendJsonString(out, in);
        // PrintToString shows the input with its unprintable bytes escaped.
        ASSERT_EQ(out, referenceJsonString(in)) << testing::PrintToString(in);
    }
}

TEST(SessionNonce, ComparedWithWrapAround)
{
    using kantira::server::SessionManager;
    EXPECT_TRUE(SessionManager::nonceIsNewer(2, 1));
    EXPECT_FALSE(SessionManager::nonceIsNewer(1, 2));
    EXPECT_FALSE(SessionManager::nonceIsNewer(5, 5));
    // Nonces are compared across wrap-around: 0x3 is 0x13 past 0xfffffff0, so it counts as newer.
    EXPECT_TRUE(SessionManager::nonceIsNewer(0x00000003u, 0xfffffff0u)); // the clock wrapped
    // The forward distance from 0xfffffff0 to 0x00012345 is small, so 0xfffffff0 reads as the
    // older of the two.
    EXPECT_FALSE(SessionManager::nonceIsNewer(0xfffffff0u, 0x00012345u)); // far ahead reads as old
}

// Admission checks a request's signature without renewing the session; the
// handler renews it later with the nonce found then. Between the two the
// session may be closed or the nonce used by another request.
TEST(SessionCheck, CheckedOnceAndRenewedOnceWhileTheSessionIsOpen)
{
    SessionManager sessions;
    Account account;
    account.userId = 7;
    const std::shared_ptr<Session> session = sessions.open(account);
    // Signs the same URI with the session's ID and key at a chosen nonce.
    auto sign = [&](std::uint32_t nonce) { return protocol::signUri("root/Recs/1", session->id, session->key, nonce); };
    using R = SessionManager::Refusal;

    R why = R::None;
    std::uint32_t nonce = 0;
    const std::string first = sign(100);
    // check returns the session and reports the nonce it found in the URI.
    ASSERT_EQ(sessions.check(first, why, nonce), session);
    EXPECT_EQ(nonce, 100u);
    // Checking changes nothing: the same URI passes the check again.
    ASSERT_EQ(sessions.check(first, why, nonce), session);
    // A newer request renewed the session in between: the first one's
    // nonce has fallen out of the replay window when it is renewed.
    std::uint32_t newer = 0;
    // This nonce is two replay windows past 100, and renewing with it moves the window beyond the
    // first request.
    ASSERT_EQ(sessions.check(sign(100 + 2 * SessionManager::kReplayWindow), why, newer), session);
    EXPECT_TRUE(sessions.renew(session, newer, why));
    // The first request's nonce is now too old, so renewing with it is refused as a replay, and so
    // is checking it again.
    EXPECT_FALSE(sessions.renew(session, nonce, why));
    EXPECT_EQ(why, R::Replayed);
    EXPECT_EQ(sessions.check(first, why, nonce), nullptr);
    EXPECT_EQ(why, R::Replayed);

    std::string tampered = sign(150);
    // Changing the last character of the signed URI breaks its signature.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(sessions.check(tampered, why, nonce), nullptr);
    EXPECT_EQ(why, R::BadSignature);

    ASSERT_EQ(sessions.check(sign(200), why, nonce), session);
    ASSERT_TRUE(sessions.close(session->id));
    // The session is closed after the check passed, so the renewal finds no session.
    EXPECT_FALSE(sessions.renew(session, nonce, why)) << "closed between admission and handling";
    EXPECT_EQ(why, R::UnknownSession);
}

TEST(CommandLineParse, DefaultsAndCommands)
{
    std::string error;
    auto c = CommandLine::parse({}, error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->command, CommandLine::Command::Serve);
    EXPECT_EQ(c->db, "register.db");
    EXPECT_EQ(c->address, "127.0.0.1");
    EXPECT_EQ(c->port, 8068);
    // add-user reads the password from the named file, here "-".
    c = CommandLine::parse({"add-user", "--db", "r.db", "--login", "АДМИН", "--password-file", "-",
                            "--group", "Supervisor", "--role", "2", "--mo", "0"},
                           error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->display, "АДМИН"); // shown name defaults to the login
    EXPECT_EQ(c->passwordFile, "-");
    // backup takes its output file as a positional argument.
    c = CommandLine::parse({"backup", "--db", "r.db", "out.db"}, error);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->backupOut, "out.db");
}

TEST(CommandLineParse, LimitsAndTls)
{
    std::string error;
    auto c = CommandLine::parse({"--query-seconds", "30", "--answer-mb", "64", "--connections-per-address",
                                 "10", "--stall-seconds", "5", "--tls-cert", "c.pem", "--tls-key", "k.pem", "--batch-mb", "100",
                                 "--max-long-running", "3", "--max-long-queued", "0", "--header-seconds", "45"},
                                error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->batchMegabytes, 100u);
    EXPECT_EQ(c->querySeconds, 30u);
    EXPECT_EQ(c->answerMegabytes, 64u);
    EXPECT_EQ(c->connectionsPerAddress, 10u);
    EXPECT_EQ(c->stallSeconds, 5u);
    EXPECT_EQ(c->tlsCert, "c.pem");
    EXPECT_EQ(c->tlsKey, "k.pem");
    EXPECT_EQ(c->maxLongRunning, 3u);
    EXPECT_EQ(c->maxLongQueued, 0u);
    EXPECT_EQ(c->headerSeconds, 45u);
    // Refused cases: a TLS certificate or key without the other, a zero or negative limit, a batch
    // size of 4096, and a server limit given with init.
    const std::vector<std::vector<std::string>> bad = {
        {"--tls-cert", "c.pem"}, // a certificate needs its key
        {"--tls-key", "k.pem"},
        {"--query-seconds", "0"},
        {"--answer-mb", "0"},
        {"--batch-mb", "0"},
        {"--batch-mb", "4096"},
        {"--connections-per-address", "-1"},
        {"--max-long-running", "0"}, // nobody's lists would ever run
        {"--header-seconds", "0"},
        {"--stall-seconds", "0"},
        {"init", "--db", "r.db", "--admin-password-file", "-", "--query-seconds", "5"},
    };
    for (const auto& args : bad)
        EXPECT_FALSE(CommandLine::parse(args, error)) << args[0] << ' ' << args[1];
}

} // namespace
} // namespace kantira::server

TEST(ContentCoding, AcceptEncodingAdmitsGzip)
{
    using kantira::server::content_coding::acceptsGzip;
    struct Case {
        const char* header;
        bool gzip;
    };
    // Names match regardless of case, and x-gzip counts as gzip. "*" admits gzip unless gzip
    // itself has q=0. A q of zero, however many digits it has, refuses, as do a malformed q and a
    // longer token such as gzipped.
    for (const Case& c : {Case{"gzip", true}, Case{"GZip", true}, Case{"br, gzip, deflate", true},
                          Case{"x-gzip", true}, Case{"gzip ; q = 0.2", true}, Case{"*", true},
                          Case{"", false}, Case{"identity", false}, Case{"deflate, br", false},
                          Case{"gzip;q=0", false}, Case{"gzip;q=0.000", false}, Case{"*, gzip;q=0", false},
                          Case{"*;q=0", false}, Case{"gzip;q=abc", false}, Case{"gzipped", false},
                          Case{"gzip;q=", false}}) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(acceptsGzip(c.header), c.gzip);
    }
}

// The one choice of coding: small answers and clients that do not ask stay
// plain, byte for byte; a streamed answer of a client that asks is coded
// though its length is not known.
TEST(ContentCoding, ChoosesGzipForLargeAnswersOfClientsThatAsk)
{
    using namespace kantira::server::content_coding;
    struct Case {
        bool accepts;
        AnswerShape shape;
        std::size_t bytes;
        bool gzip;
    };
    // An answer of exactly kMinCodedBytes stays plain and one byte more is coded, for both Whole
    // and Kept. A Streamed answer is coded whenever the client accepts gzip, whatever its byte
    // count. A client that does not accept gzip is always given plain text.
    for (const Case& c : {Case{true, AnswerShape::Whole, kMinCodedBytes + 1, true},
                          Case{true, AnswerShape::Whole, kMinCodedBytes, false},
                          Case{true, AnswerShape::Kept, kMinCodedBytes + 1, true},
                          Case{true, AnswerShape::Kept, 100, false},
                          Case{true, AnswerShape::Streamed, 0, true},
                          Case{false, AnswerShape::Whole, std::size_t(8) << 20, false},
                          Case{false, AnswerShape::Kept, std::size_t(8) << 20, false},
                          Case{false, AnswerShape::Streamed, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.accepts << ' ' << int(c.shape) << ' ' << c.bytes);
        EXPECT_EQ(choosesGzip(c.accepts, c.shape, c.bytes), c.gzip);
    }
}

TEST(ContentCoding, GzipStreamDecodesToTheInput)
{
    // Digits that compress poorly, so that the coded body spans blocks.
    std::string input;
    std::uint32_t x = 7;
    for (int i = 0; i < 200000; ++i) {
        // A linear congruential step, wrapping mod 2^32, gives numbers that vary from row to row,
        // so the text compresses less well.
        x = x * 1664525u + 1013904223u;
        input += "{\"ID\":" + std::to_string(i) + ",\"N\":" + std::to_string(x) + ",\"Fam\":\"Иванов\"},";
    }
    // Uneven pieces, the first one larger than a block of the coded body.
    const std::string_view all(input);
    // The input goes in as three pieces of 1500000 bytes, 7 bytes and the rest, so coding must run
    // across piece boundaries.
    const std::optional<kantira::server::BlockBody> blocks = kantira::server::content_coding::gzip(
        {all.substr(0, 1500000), all.substr(1500000, 7), all.substr(1500007)});
    ASSERT_TRUE(blocks);
    EXPECT_GT(blocks->blocks().size(), 1u);
    const std::optional<std::string> coded = blocks->joined();
    // A gzip member has a 10-byte header and an 8-byte trailer, so any real body is longer than 18
    // bytes.
    ASSERT_GT(coded->size(), 18u);
    EXPECT_EQ(std::uint8_t((*coded)[0]), 0x1f); // gzip magic
    EXPECT_EQ(std::uint8_t((*coded)[1]), 0x8b);
    EXPECT_LT(coded->size(), input.size() / 3);
    z_stream z{};
    // A window of 15 + 16 tells zlib to expect a gzip header and trailer.
    ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    // The buffer is 16 bytes larger than the input, so output longer than the input shows as a
    // mismatch instead of being cut off.
    std::string out(input.size() + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded->data()));
    z.avail_in = uInt(coded->size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    // Z_STREAM_END with no input left means the body is a single gzip member.
    EXPECT_EQ(z.avail_in, 0u) << "one gzip member: a client that stops after the first gets it all";
    out.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(out, input);
}

namespace kantira::server {
namespace {

BlockBody bodyOf(std::size_t bytes, char fill)
{
    BlockBody b;
    while (b.size() < bytes) {
        // Appends up to 64 KB at a time to the open block; breakIfFull then starts a new block
        // once the open one is full.
        b.tail().append(std::min<std::size_t>(64 << 10, bytes - b.size()), fill);
        b.breakIfFull();
    }
    return b;
}

TEST(ListCache, AKeptAnswerServesWhileItsTablesCountTheSameWritesOrIfReadAfterTheRequestArrived)
{
    using Clock = ListCache::Clock;
    ListCache cache;
    // Counts holds write counts of the tables a list reads; in written, the second table has taken
    // one more write.
    const ListCache::Counts counts{3, 7}, written{3, 8};
    const auto before = Clock::now();
    const auto readFrom = before + std::chrono::milliseconds(1);
    // before is when a request arrived ahead of the reading, and after is when a request arrived
    // once the reading had begun.
    const auto after = readFrom + std::chrono::milliseconds(1);
    EXPECT_EQ(cache.find("q", counts, before), nullptr);
    // begin returns a ticket for a reading that started at readFrom, and finish hands over the
    // answer body.
    cache.begin("q", counts, readFrom).finish(bodyOf(2 << 20, 'a'));
    const auto hit = cache.find("q", counts, before);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->plain().size(), std::size_t(2) << 20);
    EXPECT_EQ(cache.find("q", counts, after), hit) << "nothing was written since the reading";
    EXPECT_EQ(cache.find("q", written, after), nullptr) << "a table took a write since the reading";
    // Different counts still serve a request that arrived before the reading began, since the
    // reading already includes what that request could have seen.
    EXPECT_EQ(cache.find("q", written, before), hit) << "read after the request arrived";
    EXPECT_EQ(cache.find("other", counts, before), nullptr);

    // An answer that read the clock is never kept.
    cache.begin("now", counts, readFrom).finish(bodyOf(2 << 20, 'n'), false);
    EXPECT_EQ(cache.find("now", counts, after), nullptr);
    // Small answers are handed to waiting requests but not kept.
    cache.begin("small", counts, readFrom).finish(bodyOf(1000, 'b'));
    EXPECT_EQ(cache.find("small", counts, before), nullptr);
    // The kept total stays bounded: the oldest answers go first.
    for (int i = 0; i < 12; ++i)
        cache.begin("big" + std::to_string(i), counts, readFrom).finish(bodyOf(16 << 20, 'c'));
    EXPECT_LE(cache.bytes(), ListCache::kMaxBytes);
    EXPECT_EQ(cache.find("big0", counts, before), nullptr);
    EXPECT_NE(cache.find("big11", counts, before), nullptr);
}

TEST(ListCache, RequestsWaitForAReadingInProgressAndReadThemselvesIfItFails)
{
    using Clock = ListCache::Clock;
    ListCache cache;
    const ListCache::Counts counts{1};
    const auto arrival = Clock::now();
    struct Case {
        const char* name;
        bool fails;
        bool lasting;
        bool arrivedBefore;
        bool served;
    };
    // The cases show when a waiting request is served: a finished lasting reading serves it, and a
    // clock-reading answer serves it only if the reading began after the request arrived. A ticket
    // dropped without an answer serves no one.
    for (const Case& c : {Case{"finished, arrived after it began", false, true, false, true},
                          Case{"clock read, arrived before", false, false, true, true},
                          Case{"clock read, arrived after", false, false, false, false},
                          Case{"dropped", true, true, true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string key = c.name;
        // arrivedBefore means the request arrived before the reading began.
        const auto readFrom = c.arrivedBefore ? arrival + std::chrono::milliseconds(1)
                                              : arrival - std::chrono::milliseconds(1);
        std::optional<ListCache::Ticket> reading;
        reading.emplace(cache.begin(key, counts, readFrom));
        // A request with other counts that arrived after the reading began does not wait; it gets
        // nullptr at once.
        EXPECT_EQ(cache.find(key, {2}, readFrom + std::chrono::milliseconds(1)), nullptr)
            << "waited for a reading of other counts that began before it arrived";
        // A request with the same counts blocks in find until the reading ends.
        auto waiter = std::async(std::launch::async, [&] { return cache.find(key, counts, arrival); });
        EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "did not wait for the reading";
        if (c.fails)
            reading.reset(); // dropped without an answer
        else
            reading->finish(bodyOf(3 << 20, 'x'), c.lasting);
        const auto answer = waiter.get();
        if (!c.served) {
            EXPECT_EQ(answer, nullptr);
        } else {
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->plain().size(), std::size_t(3) << 20);
        }
    }
}

TEST(BlockBody, BlocksComeBackFromThePoolAndStayBounded)
{
    {
        BlockBody b = bodyOf(40 << 20, 'z');
        // 40 MB filled in 64 KB pieces spans more than 30 blocks.
        EXPECT_GT(b.blocks().size(), 30u);
        EXPECT_EQ(b.joined().size(), std::size_t(40) << 20);
        // takeSealed moves the full blocks out and leaves b with its one open block; together the
        // two still hold all 40 MB.
        BlockBody sealed = b.takeSealed();
        EXPECT_EQ(sealed.size() + b.size(), std::size_t(40) << 20);
        EXPECT_EQ(b.blocks().size(), 1u);
    }
    // Once both bodies are gone, the pool has kept some blocks for reuse, but no more than
    // kPoolBytes.
    EXPECT_LE(BlockBody::pooledBytes(), BlockBody::kPoolBytes);
    EXPECT_GT(BlockBody::pooledBytes(), 0u);
}

TEST(SqliteConnection, KeyedStatementsAreBoundedAndStillServeOnceTheCacheIsFull)
{
    char dir[] = "/tmp/kantira-keyed-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/k.db";
    {
        SqliteConnection db(path, true);
        // Keys that follow what clients send: many more than the bound.
        for (int round = 0; round < 2; ++round) {
            // Three times kMaxKeyed distinct keys, run twice, force many statements out of the
            // cache.
            for (int i = 0; i < int(SqliteConnection::kMaxKeyed) * 3; ++i) {
                const std::string n = std::to_string(i);
                // The lambda builds the SQL only when the key is not cached. Each key's statement
                // adds its own number, so a statement served under the wrong key gives the wrong
                // sum.
                CachedStatement s = db.cachedKeyed(n, [&] { return std::string("SELECT ?1 + ").append(n); });
                sqlite3_bind_int(s, 1, 1000);
                ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
                ASSERT_EQ(sqlite3_column_int(s, 0), 1000 + i);
            }
        }
        // The cache stays at its bound after all those keys.
        EXPECT_EQ(db.keyedCount(), SqliteConnection::kMaxKeyed);
    }
    // Removes the database and its WAL and SHM files, then the directory mkdtemp made.
    std::remove(path.c_str());
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    rmdir(dir);
}

// A job that holds its worker until released.
class Gate {
public:
    // The job counts itself as entered, wakes waitEntered, then blocks its worker until open is
    // called.
    WorkQueue::Job holder()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_open; });
        };
    }
    // Blocks until at least n holder jobs have started on workers.
    void waitEntered(int n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= n; });
    }
    // Releases every holder, both those already blocked and those that start later.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The number of holder jobs that have started, guarded by m_mutex.
    int m_entered = 0;
    bool m_open = false;
};

TEST(WorkQueue, AccountsAreServedInTurnNotInArrivalOrder)
{
    WorkQueue queue;
    queue.start(1);
    Gate gate;
    // The holder occupies the only worker, so every later job waits in the queue and its order can
    // be seen.
    ASSERT_EQ(queue.post(gate.holder(), 9).refused, WorkQueue::Refusal::None);
    gate.waitEntered(1);
    std::mutex mutex;
    std::string order;
    auto job = [&](char name) {
        return [&, name] {
            std::lock_guard lock(mutex);
            order += name;
        };
    };
    // One account queues four, then two others one each, then the first one more.
    for (const auto& [key, name] : std::vector<std::pair<int, char>>{{1, 'a'}, {1, 'b'}, {1, 'c'}, {1, 'd'},
                                                                     {2, 'X'}, {3, 'Y'}, {2, 'Z'}})
        queue.post(job(name), key);
    gate.open();
    queue.stop();
    // Accounts take turns in the order of their first queued job: 1 a, 2 X, 3 Y, then 1 b, 2 Z,
    // then account 1 alone with c and d.
    EXPECT_EQ(order, "aXYbZcd");
}

TEST(WorkQueue, OneAccountIsBoundedAndJobsLeaveTheQueueWhenCancelled)
{
    WorkQueue queue;
    // Two workers; as the test shows, with these limits one account runs one job at a time and at
    // most two more wait.
    queue.start(2, {1, 2});
    Gate gate;
    std::atomic<int> ran{0};
    auto counted = [&] { ++ran; };
    // The account runs one: its next ones wait though a worker is free,
    // two of them at most, counted whether or not a worker took the first
    // one yet.
    ASSERT_EQ(queue.post(gate.holder(), 1).refused, WorkQueue::Refusal::None);
    const WorkQueue::Posted second = queue.post(counted, 1);
    const WorkQueue::Posted third = queue.post(counted, 1);
    const WorkQueue::Posted fourth = queue.post(counted, 1);
    gate.waitEntered(1);
    ASSERT_EQ(second.refused, WorkQueue::Refusal::None);
    ASSERT_EQ(third.refused, WorkQueue::Refusal::None);
    // The fourth job would be a third waiting job, so it is refused with a retry delay of at least
    // one second.
    EXPECT_EQ(fourth.refused, WorkQueue::Refusal::TooMany);
    EXPECT_GE(fourth.retryAfter.count(), 1);
    // Another account takes the free worker at once.
    std::promise<void> done;
    // Account 2 runs at once on the second worker, while account 1's waiting jobs hold back.
    ASSERT_EQ(queue.post([&] { done.set_value(); }, 2).refused, WorkQueue::Refusal::None);
    done.get_future().wait();
    // Neither of account 1's waiting jobs has run, although a worker was free.
    EXPECT_EQ(ran, 0);
    // A cancelled job never runs and frees its place; a started one cannot
    // be taken back.
    EXPECT_TRUE(queue.cancel(second.ticket));
    EXPECT_FALSE(queue.cancel(second.ticket));
    // The cancelled job's place is free, so a new job of account 1 is accepted.
    EXPECT_EQ(queue.post(counted, 1).refused, WorkQueue::Refusal::None);
    gate.open();
    queue.stop();
    // Only third and the job posted after the cancel ran.
    EXPECT_EQ(ran, 2);
    // third has already run, so it can no longer be cancelled.
    EXPECT_FALSE(queue.cancel(third.ticket));
}

TEST(WorkQueue, JobsThatWouldWaitBeyondTheirPatienceAreRefusedAtOnce)
{
    WorkQueue queue;
    queue.start(1);
    // The recent run time: a job of some tens of milliseconds.
    std::promise<void> measured;
    // A job of about 30 ms gives the queue a recent run time for estimating waits.
    queue.post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        measured.set_value();
    });
    measured.get_future().wait();
    Gate gate;
    // The holder fills the only worker, so the next job would have to wait.
    queue.post(gate.holder());
    gate.waitEntered(1);
    // The expected wait is longer than 1 ms of patience, so the job is refused at once as TooLong
    // and gets no ticket.
    const WorkQueue::Posted hasty = queue.post([] {}, 1, std::chrono::milliseconds(1));
    EXPECT_EQ(hasty.refused, WorkQueue::Refusal::TooLong);
    EXPECT_EQ(hasty.ticket, nullptr);
    // With an hour of patience, the same job is accepted.
    EXPECT_EQ(queue.post([] {}, 1, std::chrono::hours(1)).refused, WorkQueue::Refusal::None);
    gate.open();
}

} // namespace
} // namespace kantira::server
