/*
 * Parses, prints and queries a group's access-rights text. parse splits the text on commas, reads
 * the execute bits, then fills four table bitsets in Get, Post, Put, Delete order through allow;
 * toText writes them back in the same layout, merging consecutive indexes into ranges. allows and
 * allow both keep to indexes 1 to kMaxTables; bit 0 of each set is never used.
 */
#include "server/security/access_rights.h"

#include <charconv>
#include <vector>

namespace kantira::server {
namespace {

// Accepts a decimal int with only spaces around it; empty text, trailing characters ("3x") or a
// value out of int range fail.
bool toInt(std::string_view s, int& out)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

} // namespace

std::optional<AccessRights> AccessRights::parse(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    // Empty tokens are kept: "1,,0" gives three tokens and the empty middle one then fails toInt.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == ',') {
            tokens.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    AccessRights r;
    int bits = 0;
    if (tokens.empty() || !toInt(tokens[0], bits) || bits < 0)
        return std::nullopt;
    r.m_bits = unsigned(bits);
    std::size_t t = 1;
    // Each set is a run of tokens closed by "0": "0,1-3,5,0,0,0,0" grants GET on tables 1, 2, 3
    // and 5 and nothing else. Running out of tokens before the fourth 0 is malformed; tokens after
    // it are not read.
    for (int set = 0; set < 4; ++set) {
        for (;;) {
            if (t >= tokens.size())
                return std::nullopt;
            const std::string_view tok = tokens[t++];
            const std::size_t dash = tok.find('-');
            int first = 0, last = 0;
            if (dash == std::string_view::npos) {
                if (!toInt(tok, first) || first < 0)
                    return std::nullopt;
                if (first == 0)
                    break;
                last = first;
            } else if (!toInt(tok.substr(0, dash), first) || !toInt(tok.substr(dash + 1), last) ||
                       first < 1 || last < first) {
                return std::nullopt;
            }
            r.allow(Verb(set), first, last);
        }
    }
    return r;
}

std::string AccessRights::toText() const
{
    std::string out = std::to_string(m_bits);
    for (const auto& set : m_sets) {
        int i = 1;
        // Walks indexes 1 to kMaxTables and writes each run of set bits as one token: GET bits
        // {1,2,3,5} give ",1-3,5" and then the closing ",0".
        while (i <= kMaxTables) {
            if (!set[std::size_t(i)]) {
                ++i;
                continue;
            }
            int j = i;
            while (j + 1 <= kMaxTables && set[std::size_t(j + 1)])
                ++j;
            out += ',' + std::to_string(i);
            if (j > i)
                out += '-' + std::to_string(j);
            i = j + 1;
        }
        out += ",0";
    }
    return out;
}

bool AccessRights::allows(Verb verb, int tableIndex) const
{
    return tableIndex >= 1 && tableIndex <= kMaxTables &&
           m_sets[int(verb)][std::size_t(tableIndex)];
}

void AccessRights::allow(Verb verb, int firstIndex, int lastIndex)
{
    // The range is clamped to 1..kMaxTables: a range starting below 1 starts at 1, one ending past
    // 256 stops at 256, and an empty range sets nothing.
    for (int i = std::max(firstIndex, 1); i <= std::min(lastIndex, kMaxTables); ++i)
        m_sets[int(verb)].set(std::size_t(i));
}

} // namespace kantira::server
