// The reference files of a new register (dictionaries and accounts) and the
// rules both importers follow: the client's over the protocol, the server's
// `import` command on the database file.
//
// A file is text in the encoding its byte-order mark names (UTF-8, UTF-16LE,
// UTF-16BE), otherwise windows-1251; lines end with CR LF, LF or CR. The first
// line is a header; an empty line is skipped; every other line is cut at
// each ";" (no quoting) and needs at least as many fields as its table has
// columns, the further ones being ignored. Values are upper-cased; a
// dictionary row is looked up by its lookup fields, updated when found and
// added otherwise.
#pragma once

#include "common/schema.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::reference {

struct DictionaryFile {
    std::string_view fileName;
    std::string_view table;
    std::span<const std::string_view> lookupFields; // the line's values at these columns, as written
};

// The six dictionaries, in import order: MO.csv, MKB10.csv, ls.csv, doz.csv,
// podtv.csv, naprav.csv.
std::span<const DictionaryFile> dictionaryFiles();

inline constexpr std::string_view kAccountsFile = "logins.csv";
inline constexpr std::size_t kAccountColumns = 6; // display; login; password; group; organisation; role
inline constexpr int kDictionaryRowsPerTransaction = 100;
inline constexpr int kAccountRowsPerTransaction = 1000;

// How field j of a dictionary line fills its column.
enum class CellRule {
    Text,      // as written (upper-cased)
    IsoDate,   // ISO 8601 date text; any other text is no date
    LocalDate, // a date in the short date format; other text stops the import
};
// The drug list (the file named exactly "ls.csv") writes its dates in the
// short date format; other files' date columns are ISO 8601.
CellRule ruleOfCell(std::string_view fileName, const FieldDef& field, std::size_t column);

// The file's bytes as UTF-8 (invalid sequences become U+FFFD).
std::string decodeText(std::string_view bytes);

// Lines of decoded text; a line break after the last line adds no line.
std::vector<std::string_view> splitLines(std::string_view text);

struct DataLine {
    int number = 0; // 1-based line number in the file
    std::vector<std::string> fields;
};

// Every line after the header that is not empty, cut at ";".
std::vector<DataLine> dataLines(std::string_view text);

// Surrounding double quotes removed, doubled ones halved.
std::string dequoted(std::string_view text);

} // namespace kantira::reference
