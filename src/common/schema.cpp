/*
 * Defines the register's twelve tables as static arrays of field definitions, gathered into one
 * fixed array that registerTables exposes and the lookups below scan. Every name match goes
 * through equalsIgnoreCase, which folds only ASCII letters. Returned pointers and spans refer to
 * these statics and stay valid for the whole run.
 */
#include "schema.h"

#include <array>

namespace kantira {
namespace {

using K = FieldKind;

// Initialisers follow FieldDef's order: name, kind, width, unique. Omitted members stay 0
// (unlimited width) and false.
constexpr FieldDef kAuthGroup[] = {
    {"Ident", K::Text, 50, true},
    {"SessionTimeout", K::Integer},
    {"AccessRights", K::Text, 1600},
};

// LogonName is the only unique field of this table, at most 20 characters. The 64-character hash
// width fits the lowercase hex of a SHA-256 digest.
constexpr FieldDef kUser[] = {
    {"LogonName", K::Text, 20, true},
    {"DisplayName", K::Text, 50},
    {"PasswordHashHexa", K::Text, 64},
    {"GroupRights", K::Reference},
    {"Data", K::Blob},
    {"MO", K::Reference},
    {"Role", K::Enumeration},
    {"MOReadOnly", K::Integer},
    {"DateB", K::Date},
    {"DateE", K::Date},
};

constexpr FieldDef kMO[] = {
    {"Name", K::Text},     {"FullName", K::Text},  {"Address", K::Text}, {"Region", K::Text},
    {"Login", K::Text},    {"TFOMSCode", K::Text}, {"DateB", K::Date},   {"DateE", K::Date},
};

constexpr FieldDef kOptions[] = {
    {"MO", K::Integer},
    {"Name", K::Text},
    {"Value", K::Text},
};

// This order is the column order and the wire order of a record's fields, so inserting a field
// shifts every later column.
constexpr FieldDef kRecs[] = {
    // record with modification time
    {"Created", K::PackedTime},
    {"Modified", K::PackedTime},
    // person
    {"SS", K::Text},
    {"Polis", K::Text},
    {"Fam", K::Text},
    {"Im", K::Text},
    {"Ot", K::Text},
    {"Sex", K::Text},
    {"Dr", K::Date},
    {"Region", K::Text},
    {"Locality", K::Text},
    {"Street", K::Text},
    {"House", K::Text},
    {"Flat", K::Text},
    // case
    {"MO", K::Reference},
    {"DateMO", K::Date},
    {"VrachMO", K::Reference},
    {"DSPred", K::Reference},
    {"Podtv", K::Reference},
    {"ObslRG", K::Date},
    {"ObslUzi", K::Date},
    {"ObslFGDS", K::Date},
    {"ObslKalon", K::Date},
    {"ObslFLG", K::Date},
    {"CommentMO", K::Text},
    {"DateXEB", K::Date},
    {"VrachXEB", K::Reference},
    {"DSOkon", K::Reference},
    {"Naprav", K::Reference},
    {"Stad", K::Text},
    {"CommentXEB", K::Text},
    {"MOCreator", K::Reference},
    {"DateXEBOkon", K::Date},
    {"LechHar", K::Integer},
    {"LechMesto", K::Integer},
    {"LechMetod", K::Integer},
    {"Rekomend", K::Text},
    // NVLS is a many-to-many link through RecsLS and has no column
    {"DateLSLastNazn", K::Date},
    {"DateLSLastVipis", K::Date},
    {"Status", K::Integer},
};

constexpr FieldDef kDiagnose[] = {{"Code", K::Text}, {"Desc", K::Text}};

constexpr FieldDef kVrach[] = {
    {"MO", K::Integer}, {"Fam", K::Text}, {"Im", K::Text}, {"Ot", K::Text}, {"Spec", K::Text},
};

constexpr FieldDef kPodtv[] = {{"Name", K::Text}};
constexpr FieldDef kNaprav[] = {{"Name", K::Text}};

constexpr FieldDef kLS[] = {
    {"Name", K::Text}, {"Form", K::Text}, {"DateB", K::Date}, {"DateE", K::Date},
};

// Form and Doz are also the lookup fields that doz.csv rows are matched by.
constexpr FieldDef kLSDoz[] = {{"Form", K::Text}, {"Doz", K::Text}};

constexpr FieldDef kRecsLS[] = {
    {"Source", K::Reference}, {"Dest", K::Reference}, {"DateNazn", K::Date},
    {"DateOkon", K::Date},    {"Count", K::Integer},  {"Doz", K::Text},
    {"DateVipis", K::Date},   {"Comment", K::Text},
};

// index is each table's 1-based place in this array. The size of 12 must match the entries, since
// a shorter list would leave empty TableDefs at the end.
const std::array<TableDef, 12> kTables = {{
    {tables::AuthGroup, kAuthGroup, 1},
    {tables::User, kUser, 2},
    {tables::MO, kMO, 3},
    {tables::Options, kOptions, 4},
    {tables::Recs, kRecs, 5},
    {tables::Diagnose, kDiagnose, 6},
    {tables::Vrach, kVrach, 7},
    {tables::Podtv, kPodtv, 8},
    {tables::Naprav, kNaprav, 9},
    {tables::LS, kLS, 10},
    {tables::LSDoz, kLSDoz, 11},
    {tables::RecsLS, kRecsLS, 12},
}};

// Only A to Z are folded. Bytes of multi-byte UTF-8 characters pass unchanged, so non-ASCII names
// must match exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // Names of different lengths cannot match, so the loop runs only on equal sizes. Example:
    // "Recs" and "RECS" are equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

const FieldDef* TableDef::field(std::string_view fieldName) const
{
    // Goes through fieldIndex. The returned pointer points into the table's static array.
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &fields[std::size_t(i)];
}

int TableDef::fieldIndex(std::string_view fieldName) const
{
    // Linear scan that returns the first field whose name matches.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (equalsIgnoreCase(fields[i].name, fieldName))
            return int(i);
    return -1;
}

std::span<const TableDef> registerTables() { return kTables; }

// Scans the twelve tables in model order. Example: findTable("ls") returns the LS table.
const TableDef* findTable(std::string_view name)
{
    for (const TableDef& t : kTables)
        if (equalsIgnoreCase(t.name, name))
            return &t;
    return nullptr;
}

} // namespace kantira
