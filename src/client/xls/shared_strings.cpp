/*
 * Reads and writes the workbook's shared string table, whose strings may run across the SST record
 * and any number of CONTINUE records. An internal reader walks the record payloads as consecutive
 * parts. parse() uses it to rebuild one entry per string, holding the text and the raw
 * formatting-run and phonetic bytes. Plain entries are indexed by text so that add() can return an
 * existing index. build() writes the entries back in order, splitting characters across records
 * where needed, and collects the EXTSST bucket offsets as it goes.
 */
#include "client/xls/shared_strings.h"

namespace kantira::xls {
namespace {

// Reads across CONTINUE boundaries; a character array that continues in the
// next record starts there with a fresh flags byte.
class ContinuedReader {
public:
    // Keeps a reference to the caller's vector, so the parts must outlive the reader; m_part and
    // m_pos give the current part and the offset within it.
    explicit ContinuedReader(const std::vector<std::string_view>& parts) : m_parts(parts) {}

    bool atEndOfPart() const { return m_part < m_parts.size() && m_pos >= m_parts[m_part].size(); }
    bool nextPart()
    {
        ++m_part;
        m_pos = 0;
        return m_part < m_parts.size();
    }
    // A fixed-size header field may not straddle records. It is found either in the rest of the
    // current part or, when the current part is used up exactly, at the start of the next one; any
    // other shortfall fails.
    bool need(std::size_t n)
    {
        if (m_part < m_parts.size() && m_pos + n <= m_parts[m_part].size())
            return true;
        if (atEndOfPart() && nextPart())
            return m_pos + n <= m_parts[m_part].size();
        return false;
    }
    std::string_view cur() const { return m_parts[m_part]; }
    std::size_t& pos() { return m_pos; }

    // Raw bytes that may straddle records (runs, phonetic data).
    bool bytes(std::size_t n, std::string& out)
    {
        // Continued raw bytes carry no flags byte, unlike characters, so the copy simply resumes
        // at offset 0 of the next part.
        while (n > 0) {
            if (m_part >= m_parts.size())
                return false;
            if (m_pos >= m_parts[m_part].size()) {
                if (!nextPart())
                    return false;
                continue;
            }
            const std::size_t take = std::min(n, m_parts[m_part].size() - m_pos);
            out.append(m_parts[m_part].substr(m_pos, take));
            m_pos += take;
            n -= take;
        }
        return true;
    }

    bool chars(std::size_t count, bool wide, QString& out)
    {
        while (true) {
            // Takes as many whole characters as the current part holds, then moves on. Example:
            // for 10 compressed characters with 4 bytes left, 4 are read here; if the next part
            // begins with flags 0x01, the other 6 are read as 16-bit units after that byte.
            const std::size_t avail = (cur().size() - m_pos) / (wide ? 2 : 1);
            const std::size_t take = std::min(avail, count);
            QString piece;
            if (!xlsReadChars(cur(), m_pos, take, wide, piece))
                return false;
            out += piece;
            count -= take;
            if (count == 0)
                return true;
            // An empty next part cannot hold the required flags byte, so the string fails.
            if (!nextPart() || cur().empty())
                return false;
            wide = cur()[0] & 0x01;
            m_pos = 1;
        }
    }

private:
    const std::vector<std::string_view>& m_parts;
    std::size_t m_part = 0;
    std::size_t m_pos = 0;
};

}  // namespace

bool SharedStrings::parse(const std::vector<std::string_view>& payloads)
{
    m_entries.clear();
    m_plainIndex.clear();
    // The first payload must hold two 32-bit counts: total references first, then the number of
    // unique strings.
    if (payloads.empty() || payloads[0].size() < 8)
        return false;
    m_totalReferences = xlsGet32(payloads[0], 0);
    const std::uint32_t unique = xlsGet32(payloads[0], 4);
    ContinuedReader in(payloads);
    in.pos() = 8;
    m_entries.reserve(unique);
    for (std::uint32_t i = 0; i < unique; ++i) {
        // The 3-byte header is the 16-bit character count and the flags byte; flag 0x08 adds a
        // 16-bit run count and 0x04 a 32-bit phonetic size.
        if (!in.need(3))
            return false;
        const std::size_t count = xlsGet16(in.cur(), in.pos());
        const unsigned flags = static_cast<unsigned char>(in.cur()[in.pos() + 2]);
        in.pos() += 3;
        std::size_t runCount = 0, phoneticSize = 0;
        if (flags & 0x08) {
            if (!in.need(2))
                return false;
            runCount = xlsGet16(in.cur(), in.pos());
            in.pos() += 2;
        }
        if (flags & 0x04) {
            if (!in.need(4))
                return false;
            phoneticSize = xlsGet32(in.cur(), in.pos());
            in.pos() += 4;
        }
        Entry entry;
        // When the header ends exactly at a record boundary, the characters start in the next
        // record with a flags byte of their own, and its width bit replaces the header's.
        if (count > 0 && in.atEndOfPart()) {
            if (!in.nextPart() || in.cur().empty())
                return false;
            const bool wide = in.cur()[0] & 0x01;
            in.pos() = 1;
            if (!in.chars(count, wide, entry.text))
                return false;
        } else if (!in.chars(count, flags & 0x01, entry.text)) {
            return false;
        }
        // Runs take 4 bytes each; runs and phonetic bytes are kept raw so build() can write them
        // back unchanged.
        if (!in.bytes(4 * runCount, entry.runs) || !in.bytes(phoneticSize, entry.phonetic))
            return false;
        // add() may reuse only entries with no runs and no phonetic data, and among duplicate
        // plain texts the first index is kept.
        if (entry.runs.empty() && entry.phonetic.empty() && !m_plainIndex.contains(entry.text))
            m_plainIndex.insert(entry.text, i);
        m_entries.push_back(std::move(entry));
    }
    return true;
}

std::uint32_t SharedStrings::add(const QString& text)
{
    // Each call counts one more reference, whether the text is new or shared.
    ++m_totalReferences;
    auto it = m_plainIndex.constFind(text);
    if (it != m_plainIndex.constEnd())
        return it.value();
    const auto index = static_cast<std::uint32_t>(m_entries.size());
    m_entries.push_back(Entry{text, {}, {}});
    m_plainIndex.insert(text, index);
    return index;
}

const QString& SharedStrings::text(std::uint32_t index) const
{
    static const QString empty;
    // An out-of-range index yields an empty text rather than failing.
    return index < m_entries.size() ? m_entries[index].text : empty;
}

std::string SharedStrings::build(std::uint32_t streamPos, std::string* extSst) const
{
    // Records are filled up to the BIFF8 limit. A string's header and its
    // runs/phonetic blocks are never split; its characters may be, at a
    // character boundary, the continuation starting with a flags byte.
    std::string out;
    std::string record;
    std::uint16_t recordId = Record::Sst;
    auto flush = [&] {
        xlsAppendRecord(out, recordId, record);
        record.clear();
        recordId = Record::Continue;
    };
    auto room = [&] { return Record::kMaxData - record.size(); };

    // One EXTSST bucket for every perBucket strings, with at least 8 strings per bucket: 1000
    // entries give max(8, 1000/128 + 1) = 8, and 3000 give 24.
    const std::size_t perBucket = std::max<std::size_t>(8, m_entries.size() / 128 + 1);
    std::string ext;
    xlsPut16(ext, static_cast<std::uint16_t>(perBucket));

    xlsPut32(record, m_totalReferences);
    xlsPut32(record, static_cast<std::uint32_t>(m_entries.size()));
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const bool wide = !xlsFitsLatin1(e.text);
        const std::size_t unit = wide ? 2 : 1;
        const std::size_t header = 3 + (e.runs.empty() ? 0 : 2) + (e.phonetic.empty() ? 0 : 4);
        const std::size_t firstChunk = e.text.isEmpty() ? 0 : unit;
        // A string starts only where its header and first character both fit, so the header is
        // never split; an empty text needs room for its header only.
        if (room() < header + firstChunk)
            flush();
        if (i % perBucket == 0) {
            // Position of the string in the stream, and its offset in its record.
            const std::size_t offsetInRecord = 4 + record.size();
            xlsPut32(ext, static_cast<std::uint32_t>(streamPos + out.size() + offsetInRecord));
            xlsPut16(ext, static_cast<std::uint16_t>(offsetInRecord));
            xlsPut16(ext, 0);
        }
        xlsPut16(record, static_cast<std::uint16_t>(e.text.size()));
        record.push_back(static_cast<char>((wide ? 0x01 : 0) | (e.runs.empty() ? 0 : 0x08)
                                           | (e.phonetic.empty() ? 0 : 0x04)));
        if (!e.runs.empty())
            xlsPut16(record, static_cast<std::uint16_t>(e.runs.size() / 4));
        if (!e.phonetic.empty())
            xlsPut32(record, static_cast<std::uint32_t>(e.phonetic.size()));
        qsizetype done = 0;
        while (done < e.text.size()) {
            // When a record is full it is flushed, and the continuation begins with a flags byte
            // that carries only the width bit; the run and phonetic flags are not repeated.
            if (room() < unit) {
                flush();
                record.push_back(wide ? '\1' : '\0');
            }
            const qsizetype take = std::min<qsizetype>(e.text.size() - done, static_cast<qsizetype>(room() / unit));
            for (qsizetype k = done; k < done + take; ++k) {
                const char16_t c = e.text[k].unicode();
                if (wide)
                    xlsPut16(record, c);
                else
                    record.push_back(static_cast<char>(c));
            }
            done += take;
        }
        // Runs and phonetic data are written whole after the characters, starting a new CONTINUE
        // when a block does not fit in the current one.
        for (const std::string* block : {&e.runs, &e.phonetic}) {
            if (block->empty())
                continue;
            if (room() < block->size())
                flush();
            record.append(*block);
        }
    }
    // Writes the last, possibly partial, record; an empty table still yields an SST holding just
    // its two counts.
    flush();
    // The EXTSST payload is always collected but emitted only when the caller passes a target.
    if (extSst) {
        extSst->clear();
        xlsAppendRecord(*extSst, Record::ExtSst, ext);
    }
    return out;
}

}  // namespace kantira::xls
