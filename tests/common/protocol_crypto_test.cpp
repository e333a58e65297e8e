/*
 * Checks the client's signing helpers against fixed vectors: the salted password hash, the session
 * key drawn from the login answer and that hash, and the signature appended to each URI. Parsing a
 * signed URI must recover the session id, the nonce and a signature that recomputes from the key.
 * Percent encoding in both directions and random hex are checked as well.
 */
#include "common/protocol_crypto.h"

#include <gtest/gtest.h>

using namespace kantira::protocol;

namespace {
const std::string kSynopseHash = "67aeea294e1cb515236fd7829c55ec820ef888e8e221814d24d83b3dc4d825dd";
const std::string kResult = "1234+0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
} // namespace

TEST(ProtocolCrypto, PasswordHashMatchesReferenceVector)
{
    EXPECT_EQ(passwordHashHexa("synopse"), kSynopseHash);
    // Cyrillic passwords are hashed as UTF-8.
    EXPECT_EQ(passwordHashHexa("пароль"), sha256Hex("saltпароль"));
}

TEST(ProtocolCrypto, SignatureMatchesReferenceVector)
{
    const std::uint32_t key = sessionKey(kResult, kSynopseHash);
    // The 24 hex digits are the session id (1234 is 0x4d2, written as 000004d2), then the nonce
    // 00075bcd, then the 8-digit signature of the URI.
    EXPECT_EQ(signUri("root/Recs/12", 1234, key, 0x00075bcd),
              "root/Recs/12?session_signature=000004d200075bcdb872b859");
    // A URI with a query gets "&" and the signature still covers only the URI.
    const std::string withQuery = signUri("root/Recs?where=1", 1234, key, 0x00075bcd);
    // "root/Recs?where=1" is 17 characters and "&session_signature=" is 19, so the parameter's
    // value starts at 36.
    EXPECT_EQ(withQuery.substr(0, 36), "root/Recs?where=1&session_signature=");
    // 36 plus 8 digits of session id plus 8 of nonce is 52, so the rest is the signature, computed
    // over the URI without the parameter.
    EXPECT_EQ(withQuery.substr(52), hex8(uriSignature(key, "00075bcd", "root/Recs?where=1")));
}

TEST(ProtocolCrypto, ParseSignedUriRoundTrip)
{
    const std::uint32_t key = sessionKey(kResult, kSynopseHash);
    for (std::string uri : {"root", "root/Recs/12", "root/Auth?UserName=A&Session=5"}) {
        const std::string signedUri = signUri(uri, 0x02249142, key, 0xeca);
        const auto parsed = parseSignedUri(signedUri);
        ASSERT_TRUE(parsed) << signedUri;
        EXPECT_EQ(parsed->unsignedUri, uri);
        EXPECT_EQ(parsed->sessionId, 0x02249142u);
        EXPECT_EQ(parsed->nonce, 0xecau);
        EXPECT_EQ(parsed->signature, uriSignature(key, parsed->nonceHex, uri));
    }
    // Refused: no parameter, a value too short, non-hex digits, and the parameter name without its
    // "?".
    for (std::string bad : {"root", "root?session_signature=12", "root?session_signature=zz0004d200075bcdb872b859",
                            "rootsession_signature=000004d200075bcdb872b859"})
        EXPECT_FALSE(parseSignedUri(bad)) << bad;
}

TEST(ProtocolCrypto, UrlEncoding)
{
    EXPECT_EQ(urlEncode("АДМИН"), "%D0%90%D0%94%D0%9C%D0%98%D0%9D");
    // A space becomes "+", while "_", "-" and "." stay as they are and "~" and "+" are
    // percent-encoded.
    EXPECT_EQ(urlEncode("a b_c-d.e~+"), "a+b_c-d.e%7E%2B");
    // Lower-case hex digits are read too, and "+" decodes to a space.
    EXPECT_EQ(urlDecode("%D0%90%d0%94+x"), std::string("АД x"));
    EXPECT_FALSE(urlDecode("%D"));
    EXPECT_FALSE(urlDecode("%ZZ"));
}

TEST(ProtocolCrypto, RandomHexHasRequestedLength)
{
    // randomHex(n) gives n bytes as 2n lower-case hex digits, so 32 gives 64; two draws in a row
    // are expected to differ.
    const std::string a = randomHex(32), b = randomHex(32);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}
