// A group's AccessRights text: "<bits>,<GET set>,<POST set>,<PUT set>,<DELETE set>",
// each table set a comma list of 1-based model indexes and ranges closed by 0.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace kantira::server {

enum class Verb { Get = 0, Post = 1, Put = 2, Delete = 3 };

class AccessRights {
public:
    static constexpr int kMaxTables = 256;
    static constexpr unsigned kSqlStatements = 1; // remote-execute bit: SQL statements

    // nullopt for malformed text.
    static std::optional<AccessRights> parse(std::string_view text);
    std::string toText() const;

    bool allows(Verb verb, int tableIndex) const;
    void allow(Verb verb, int firstIndex, int lastIndex);
    unsigned executeBits() const { return m_bits; }
    void setExecuteBits(unsigned bits) { m_bits = bits; }

private:
    unsigned m_bits = 0;
    std::bitset<kMaxTables + 1> m_sets[4];
};

} // namespace kantira::server
