// gzip content coding of large answers, for clients that ask for it in
// Accept-Encoding. Other clients get the answer exactly as before.
#pragma once

#include "server/answer/block_body.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server::content_coding {

// Answers up to this size travel as they are: coding them saves little.
constexpr std::size_t kMinCodedBytes = std::size_t(64) << 10;

// True when an Accept-Encoding value admits gzip: "gzip" (or "x-gzip", or
// "*" when gzip is not named) with a q-value above zero.
bool acceptsGzip(std::string_view acceptEncoding);

// An answer as its coding is chosen.
enum class AnswerShape {
    Whole,    // built in full before it is sent: its length is known
    Kept,     // a list shared from the list cache, which codes it once
    Streamed, // sent while it is still read: megabytes, length unknown
};

// The one choice of an answer's coding, made by the transport: gzip when
// the client accepts it and the answer is large enough for coding to pay (a
// streamed one always is). `plainBytes` is not read for a streamed answer.
// The list cache and the list reader code only what they are told to.
bool choosesGzip(bool acceptsGzip, AnswerShape shape, std::size_t plainBytes = 0);

// A gzip stream coded piece by piece, its output appended to a block body.
class GzipEncoder {
public:
    GzipEncoder();
    ~GzipEncoder();
    GzipEncoder(const GzipEncoder&) = delete;
    GzipEncoder& operator=(const GzipEncoder&) = delete;

    // False once coding has failed; nothing more is coded then.
    bool add(std::string_view piece, BlockBody& out);
    // Writes what the coder still holds and the trailer.
    bool finish(BlockBody& out);

private:
    bool pump(bool finishing, BlockBody& out);
    struct State;
    std::unique_ptr<State> m_state;
    bool m_ok = false;
};

// The gzip stream of the pieces one after the other; nullopt if coding fails
// (then send them plain).
std::optional<BlockBody> gzip(const std::vector<std::string_view>& pieces);

} // namespace kantira::server::content_coding
