// The twelve register tables, declared once for the server's DDL and the
// client's records. Field order is the declared order: it is the column order
// of the table and of a record's simple fields on the wire.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kantira {

inline constexpr std::string_view kModelRoot = "root";

enum class FieldKind {
    Text,        // TEXT COLLATE SYSTEMNOCASE, JSON string
    Integer,     // 32-bit integer
    Enumeration, // ordinal of an enumeration, stored as INTEGER
    Reference,   // ID of a row of another table, 0 = none
    Date,        // day-based date value, ISO 8601 text on the wire, "" = no date
    PackedTime,  // 64-bit packed time (Created, Modified)
    Blob,        // not part of a record's simple fields
};

struct FieldDef {
    std::string_view name;
    FieldKind kind;
    std::size_t maxLength = 0; // declared width of a text field, 0 = unlimited
    bool unique = false;
};

struct TableDef {
    std::string_view name;
    std::span<const FieldDef> fields; // every column but ID, declared order
    int index = 0;                    // 1-based position in the model

    // Case-insensitive lookup; nullptr when the table has no such field.
    const FieldDef* field(std::string_view fieldName) const;
    // Position of a field among `fields`, -1 when absent.
    int fieldIndex(std::string_view fieldName) const;
    // Simple fields exclude blobs; records carry only these.
    bool isSimple(const FieldDef& f) const { return f.kind != FieldKind::Blob; }
};

// Tables in model order: AuthGroup, User, MO, Options, Recs, Diagnose, Vrach,
// Podtv, Naprav, LS, LSDoz, RecsLS.
std::span<const TableDef> registerTables();

// Case-insensitive (ASCII) lookup by table name; nullptr when unknown.
const TableDef* findTable(std::string_view name);

// ASCII case-insensitive equality, the way the protocol matches names.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Named tables, for code that needs one directly.
namespace tables {
inline constexpr std::string_view AuthGroup = "AuthGroup";
inline constexpr std::string_view User = "User";
inline constexpr std::string_view MO = "MO";
inline constexpr std::string_view Options = "Options";
inline constexpr std::string_view Recs = "Recs";
inline constexpr std::string_view Diagnose = "Diagnose";
inline constexpr std::string_view Vrach = "Vrach";
inline constexpr std::string_view Podtv = "Podtv";
inline constexpr std::string_view Naprav = "Naprav";
inline constexpr std::string_view LS = "LS";
inline constexpr std::string_view LSDoz = "LSDoz";
inline constexpr std::string_view RecsLS = "RecsLS";
} // namespace tables

// Account roles, stored in User.Role as their ordinal.
enum class UserRole { None = 0, MO = 1, Admin = 2, Auditor = 3, Provizor = 4 };

} // namespace kantira
