/*
 * Digest, checksum and text-encoding helpers for the client–server protocol. SHA-256 hex digests
 * give password hashes and logon challenges, while chained CRC-32 values give a session key and
 * per-URI signatures. signUri appends a session_signature parameter, which parseSignedUri splits
 * back into its parts. Because the signature covers the URI without the parameter, uriSignature
 * over the returned unsignedUri and nonceHex reproduces it. Random hex nonces and form-style URL
 * encoding complete the set.
 */
#include "protocol_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <array>
#include <stdexcept>

namespace kantira::protocol {
namespace {

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// High nibble first, in lowercase digits.
std::string toHex(const unsigned char* data, std::size_t n)
{
    std::string out(n * 2, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = kHexLower[data[i] >> 4];
        out[2 * i + 1] = kHexLower[data[i] & 15];
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly eight hex digits of either case, most significant first: "0000001f" gives 31.
std::optional<std::uint32_t> parseHex8(std::string_view s)
{
    if (s.size() != 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        const int h = hexValue(c);
        if (h < 0)
            return std::nullopt;
        v = v << 4 | std::uint32_t(h);
    }
    return v;
}

} // namespace

std::string sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    // EVP_Digest sets len to 32 for SHA-256, so the result has 64 hex characters.
    if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(md.data(), len);
}

std::string passwordHashHexa(std::string_view plainPasswordUtf8)
{
    // A fixed prefix is placed before the password's bytes.
    std::string salted = "salt";
    salted.append(plainPasswordUtf8);
    return sha256Hex(salted);
}

std::string authChallenge(std::string_view root, std::string_view serverNonce,
                          std::string_view clientNonce, std::string_view logonName,
                          std::string_view passwordHash)
{
    std::string s;
    s.reserve(root.size() + serverNonce.size() + clientNonce.size() + logonName.size() +
              passwordHash.size());
    // Plain concatenation without separators, so the same parts in another order give another
    // digest.
    s.append(root).append(serverNonce).append(clientNonce).append(logonName).append(passwordHash);
    return sha256Hex(s);
}

std::uint32_t crc32(std::uint32_t seed, std::string_view bytes)
{
    uLong crc = seed;
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) { // zlib takes a 32-bit length
        // 1 << 30 bytes per call stays within zlib's 32-bit length.
        const auto chunk = uInt(std::min<std::size_t>(left, 1u << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return std::uint32_t(crc);
}

std::uint32_t sessionKey(std::string_view sessionResult, std::string_view passwordHash)
{
    // zlib's crc32 continues from a running value, so this is the CRC of sessionResult followed by
    // passwordHash, starting from 0.
    return crc32(crc32(0, sessionResult), passwordHash);
}

std::uint32_t uriSignature(std::uint32_t key, std::string_view nonceHex8, std::string_view uri)
{
    return crc32(crc32(key, nonceHex8), uri);
}

std::string hex8(std::uint32_t v)
{
    // Always eight lowercase digits, zero-padded: 255 gives "000000ff".
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4)
        out[std::size_t(i)] = kHexLower[v & 15];
    return out;
}

std::string signUri(std::string_view uri, std::uint32_t sessionId, std::uint32_t key,
                    std::uint32_t nonce)
{
    const std::string nonceHex = hex8(nonce);
    std::string out(uri);
    // The value is 24 hex characters (session id, nonce, signature), and the signature is computed
    // over the uri as passed, before this parameter.
    out += uri.find('?') == std::string_view::npos ? "?session_signature=" : "&session_signature=";
    out += hex8(sessionId);
    out += nonceHex;
    out += hex8(uriSignature(key, nonceHex, uri));
    return out;
}

std::optional<SignedUri> parseSignedUri(std::string_view uri)
{
    static constexpr std::string_view kParam = "session_signature=";
    // The last occurrence counts, it must follow '?' or '&', and it must run to the end with
    // exactly 24 characters.
    const std::size_t at = uri.rfind(kParam);
    if (at == std::string_view::npos || at == 0 || (uri[at - 1] != '?' && uri[at - 1] != '&'))
        return std::nullopt;
    const std::string_view value = uri.substr(at + kParam.size());
    if (value.size() != 24)
        return std::nullopt;
    const auto session = parseHex8(value.substr(0, 8));
    const auto nonce = parseHex8(value.substr(8, 8));
    const auto sig = parseHex8(value.substr(16, 8));
    if (!session || !nonce || !sig)
        return std::nullopt;
    SignedUri s;
    // at - 1 also drops the '?' or '&' that signUri added.
    s.unsignedUri = uri.substr(0, at - 1);
    s.sessionId = *session;
    // The nonce is kept as received text, since the signature covers those characters; upper-case
    // digits would give a different CRC than hex8's lower case.
    s.nonceHex = value.substr(8, 8);
    s.nonce = *nonce;
    s.signature = *sig;
    return s;
}

std::string randomHex(std::size_t n)
{
    std::string bytes(n, '\0');
    // n random bytes give 2n hex characters.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(n)) != 1)
        throw std::runtime_error("secure random generator failed");
    return toHex(reinterpret_cast<const unsigned char*>(bytes.data()), n);
}

std::string urlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    // Letters, digits, '_', '-' and '.' stay, a space becomes '+', and every other byte, including
    // each UTF-8 byte, becomes %XX in upper case: "é" gives "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 15];
        }
    }
    return out;
}

std::optional<std::string> urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Fails unless two more characters follow the '%', so a trailing "%4" is rejected.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += char(hi << 4 | lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kantira::protocol
