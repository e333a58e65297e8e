#include "server/answer/content_coding.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

namespace kantira::server::content_coding {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The q-value of one list element's parameters; 1 when absent, 0 when
// unreadable (an element we cannot read must not switch coding on).
double qualityOf(std::string_view params)
{
    while (!params.empty()) {
        const std::size_t semi = params.find(';');
        std::string_view p = trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
        if (p.empty() || (p[0] != 'q' && p[0] != 'Q'))
            continue;
        p = trim(p.substr(1));
        if (p.empty() || p.front() != '=')
            continue;
        p = trim(p.substr(1));
        double q = 0;
        const auto r = std::from_chars(p.data(), p.data() + p.size(), q);
        if (r.ec != std::errc() || r.ptr != p.data() + p.size())
            return 0;
        return q;
    }
    return 1;
}

} // namespace

bool choosesGzip(bool acceptsGzip, AnswerShape shape, std::size_t plainBytes)
{
    if (!acceptsGzip)
        return false;
    return shape == AnswerShape::Streamed || plainBytes > kMinCodedBytes;
}

bool acceptsGzip(std::string_view header)
{
    std::optional<double> named, wildcard;
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        const std::string_view element = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const std::size_t semi = element.find(';');
        const std::string_view coding = trim(element.substr(0, semi));
        const double q = semi == std::string_view::npos ? 1.0 : qualityOf(element.substr(semi + 1));
        if (sameIgnoringCase(coding, "gzip") || sameIgnoringCase(coding, "x-gzip"))
            named = std::max(named.value_or(0.0), q);
        else if (coding == "*")
            wildcard = q;
    }
    if (named)
        return *named > 0;
    return wildcard && *wildcard > 0;
}

struct GzipEncoder::State {
    z_stream z{};
};

GzipEncoder::GzipEncoder() : m_state(std::make_unique<State>())
{
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    // The fastest level: on the list's repetitive JSON it already gains
    // most of the ratio, and the time is spent once per answer.
    m_ok = deflateInit2(&m_state->z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipEncoder::~GzipEncoder()
{
    if (m_ok)
        deflateEnd(&m_state->z);
}

// Runs deflate until it has taken all of the current input (and, when
// finishing, written its trailer), filling the output block by block.
bool GzipEncoder::pump(int flush, BlockBody& out)
{
    z_stream& z = m_state->z;
    int rc = Z_OK;
    do {
        out.breakIfFull();
        std::string& block = out.tail();
        const std::size_t used = block.size();
        block.resize(BlockBody::kBlockBytes);
        z.next_out = reinterpret_cast<Bytef*>(block.data() + used);
        z.avail_out = uInt(BlockBody::kBlockBytes - used);
        rc = deflate(&z, flush);
        block.resize(BlockBody::kBlockBytes - z.avail_out);
        if (rc == Z_STREAM_ERROR)
            return false;
    } while (flush == Z_FINISH ? rc != Z_STREAM_END : z.avail_out == 0);
    return true;
}

bool GzipEncoder::add(std::string_view piece, BlockBody& out)
{
    while (m_ok && !piece.empty()) {
        // avail_in is 32 bits wide
        const std::size_t n = std::min<std::size_t>(piece.size(), std::numeric_limits<uInt>::max());
        m_state->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        m_state->z.avail_in = uInt(n);
        piece.remove_prefix(n);
        m_ok = pump(Z_NO_FLUSH, out);
    }
    return m_ok;
}

bool GzipEncoder::finish(BlockBody& out)
{
    m_ok = m_ok && pump(Z_FINISH, out);
    return m_ok;
}

std::optional<BlockBody> gzip(const std::vector<std::string_view>& pieces)
{
    // libdeflate codes a whole buffer only, but at its level 1 faster and
    // about a tenth smaller than zlib's: worth gathering the pieces first.
    std::size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(1), &libdeflate_free_compressor);
    if (!compressor)
        return std::nullopt;
    std::string whole;
    if (pieces.size() != 1) {
        whole.reserve(size);
        for (std::string_view piece : pieces)
            whole += piece;
    }
    const std::string_view input = pieces.size() == 1 ? pieces.front() : std::string_view(whole);
    // Not zero-filled: only the pages written are touched.
    const std::size_t bound = libdeflate_gzip_compress_bound(compressor.get(), input.size());
    const std::unique_ptr<char[]> coded(new char[bound]);
    const std::size_t n = libdeflate_gzip_compress(compressor.get(), input.data(), input.size(), coded.get(), bound);
    if (n == 0)
        return std::nullopt;
    whole = std::string();
    BlockBody out;
    for (std::size_t at = 0; at < n; at += BlockBody::kBlockBytes)
        out.appendBlockCopy(std::string_view(coded.get() + at, std::min(BlockBody::kBlockBytes, n - at)));
    return out;
}

} // namespace kantira::server::content_coding
