#include "server/answer/content_coding.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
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
    isal_zstream z{};
    // ISA-L's level 1 match tables, of its default size.
    std::unique_ptr<std::uint8_t[]> levelBuffer{new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]};
};

GzipEncoder::GzipEncoder() : m_state(std::make_unique<State>())
{
    // ISA-L's level 1: on the list's repetitive JSON it codes 25 MB in less
    // than half the time of libdeflate's fastest level and a third of
    // zlib's, for output about a tenth larger; and unlike libdeflate it
    // codes a stream piece by piece, so nothing is gathered first.
    isal_zstream& z = m_state->z;
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = m_state->levelBuffer.get();
    z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    z.gzip_flag = IGZIP_GZIP; // a gzip header and trailer
    z.flush = NO_FLUSH;
    m_ok = true;
}

GzipEncoder::~GzipEncoder() = default;

// Runs the coder until it has taken all of the current input (and, when
// finishing, written its trailer), filling the output block by block.
bool GzipEncoder::pump(bool finishing, BlockBody& out)
{
    isal_zstream& z = m_state->z;
    z.end_of_stream = finishing ? 1 : 0;
    for (;;) {
        out.breakIfFull();
        std::string& block = out.tail();
        const std::size_t used = block.size();
        block.resize(BlockBody::kBlockBytes);
        z.next_out = reinterpret_cast<std::uint8_t*>(block.data() + used);
        z.avail_out = std::uint32_t(BlockBody::kBlockBytes - used);
        const int rc = isal_deflate(&z);
        block.resize(BlockBody::kBlockBytes - z.avail_out);
        if (rc != COMP_OK)
            return false;
        if (finishing ? z.internal_state.state == ZSTATE_END : z.avail_in == 0 && z.avail_out != 0)
            return true;
    }
}

bool GzipEncoder::add(std::string_view piece, BlockBody& out)
{
    while (m_ok && !piece.empty()) {
        // avail_in is 32 bits wide
        const std::size_t n = std::min<std::size_t>(piece.size(), std::numeric_limits<std::uint32_t>::max());
        m_state->z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data()));
        m_state->z.avail_in = std::uint32_t(n);
        piece.remove_prefix(n);
        m_ok = pump(false, out);
    }
    return m_ok;
}

bool GzipEncoder::finish(BlockBody& out)
{
    m_state->z.avail_in = 0;
    m_ok = m_ok && pump(true, out);
    return m_ok;
}

std::optional<BlockBody> gzip(const std::vector<std::string_view>& pieces)
{
    GzipEncoder encoder;
    BlockBody out;
    for (std::string_view piece : pieces)
        if (!encoder.add(piece, out))
            return std::nullopt;
    if (!encoder.finish(out))
        return std::nullopt;
    return out;
}

} // namespace kantira::server::content_coding
