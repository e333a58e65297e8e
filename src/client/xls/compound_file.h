#pragma once

// The OLE2 compound file that carries an .xls workbook: every stream and
// storage is kept as bytes so that what the workbook engine does not touch
// (summary information, macros, embedded objects) is written back unchanged.
// Deliberately Qt-free: the glib/gsf headers live only in the .cpp file.

#include "client/xls/error.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kantira::xls {

class CompoundFile {
public:
    struct Entry {
        std::vector<std::string> path;  // storage names followed by the entry's own name
        bool isStorage = false;
        std::string data;               // stream contents; empty for a storage
        std::array<std::uint8_t, 16> classId{};
        bool hasClassId = false;
    };

    // CannotRead when the file cannot be opened, NotWorkbook when it is not
    // a compound file.
    Error load(const std::string& fileName);
    // Writes every entry to fileName (which must not be open elsewhere);
    // CannotWrite on failure.
    Error save(const std::string& fileName) const;

    // A stream at the top level, or nullptr.
    std::string* stream(const std::string& name);
    const std::string* stream(const std::string& name) const;
    void setStream(const std::string& name, std::string data);

    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    std::array<std::uint8_t, 16> m_rootClassId{};
    bool m_hasRootClassId = false;
};

}  // namespace kantira::xls
