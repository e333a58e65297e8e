#pragma once

// The workbook's shared string table (SST). Existing entries keep their
// positions, formatting runs and phonetic data, so that cells of sheets the
// engine copies verbatim still point at the right strings; new texts are
// appended and shared.

#include "client/xls/record.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kantira::xls {

class SharedStrings {
public:
    // payloads: the SST record's data followed by the data of its CONTINUE records.
    bool parse(const std::vector<std::string_view>& payloads);

    std::uint32_t add(const QString& text);  // index of an equal plain entry, or a new one
    const QString& text(std::uint32_t index) const;
    std::size_t size() const { return m_entries.size(); }

    // The SST and EXTSST records, the SST starting at stream position streamPos.
    std::string build(std::uint32_t streamPos, std::string* extSst) const;

private:
    struct Entry {
        QString text;
        std::string runs;     // 4 bytes per formatting run
        std::string phonetic;
    };
    std::vector<Entry> m_entries;
    QHash<QString, std::uint32_t> m_plainIndex;
    std::uint32_t m_totalReferences = 0;
};

}  // namespace kantira::xls
