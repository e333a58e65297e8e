// Hashing and signing of the register's wire protocol (authentication
// handshake and per-request URI signatures).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kantira::protocol {

// Lowercase hex of SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// hex(SHA-256("salt" + password)): the only form in which a password is kept.
std::string passwordHashHexa(std::string_view plainPasswordUtf8);

// hex(SHA-256(root + serverNonce + clientNonce + logonName + passwordHash)).
std::string authChallenge(std::string_view root, std::string_view serverNonce,
                          std::string_view clientNonce, std::string_view logonName,
                          std::string_view passwordHash);

// zlib's CRC-32 with a chainable seed.
std::uint32_t crc32(std::uint32_t seed, std::string_view bytes);

// The session's private key hash: crc32(crc32(0, result), passwordHash),
// where result is "<session id>+<64 hex key>" as the server sent it.
std::uint32_t sessionKey(std::string_view sessionResult, std::string_view passwordHash);

// crc32(crc32(key, nonceHex8), uri) over the URI without its leading slash
// and without the signature parameter.
std::uint32_t uriSignature(std::uint32_t key, std::string_view nonceHex8, std::string_view uri);

// "<uri>?session_signature=<hex8 session><hex8 nonce><hex8 sig>", with "&"
// when the URI already holds a query. `uri` has no leading slash.
std::string signUri(std::string_view uri, std::uint32_t sessionId, std::uint32_t key,
                    std::uint32_t nonce);

struct SignedUri {
    std::string_view unsignedUri; // what the signature covers
    std::uint32_t sessionId = 0;
    std::string_view nonceHex;    // 8 hex digits as sent
    std::uint32_t nonce = 0;
    std::uint32_t signature = 0;
};
// Splits a signed URI (no leading slash); nullopt when it carries no
// well-formed signature parameter as its last parameter.
std::optional<SignedUri> parseSignedUri(std::string_view uri);

// Lowercase hex of `n` random bytes from the system's secure generator.
std::string randomHex(std::size_t n);

// 8 lowercase hex digits.
std::string hex8(std::uint32_t v);

// Query-string encoding: A-Z a-z 0-9 _ - . literal, space as '+', any other
// byte %XX with upper-case hex.
std::string urlEncode(std::string_view text);
// Inverse of urlEncode; also accepts lower-case hex. nullopt on a bad escape.
std::optional<std::string> urlDecode(std::string_view text);

} // namespace kantira::protocol
