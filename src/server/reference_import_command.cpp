/*
 * Loads the reference dictionary files into the register database from the command line. readFile
 * turns each file into ImportRows, upper-casing every cell and converting date cells, and fails
 * with the file name and line on a short line or an unreadable local date; runImport reads every
 * file this way before it even checks the database. Then, in one transaction, each file's lines
 * are matched to existing rows by their lookup fields, unmatched lines are inserted and matched
 * ones modified through a RecordStore acting for an administrator shell account, and the collected
 * audit rows are written just before the commit. Any failure prints "nothing imported" and returns
 * 1 before the commit is reached; on success, added, changed and unchanged counts are printed per
 * file.
 */
#include "server/reference_import_command.h"

#include "common/date_text.h"
#include "common/date_value.h"
#include "common/reference_files.h"
#include "common/text_case.h"
#include "server/security/access_rights.h"
#include "server/account_commands.h"
#include "server/storage/audit_log.h"
#include "server/storage/database_schema.h"
#include "server/storage/record_store.h"
#include "server/storage/sqlite_connection.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace kantira::server {
namespace {

namespace fs = std::filesystem;

// One line made ready: the row's values and where they came from.
struct ImportRow {
    // The source line number, kept so that write errors can still name the line.
    int line = 0;
    std::vector<std::string> lookup;  // the lookup fields as written
    std::vector<std::string> texts;   // upper-cased values, one per column
    // Index for index with texts and with table.fields; 0 means no date, which is also what empty
    // cells, text cells and ISO dates that fail to convert get.
    std::vector<double> dates;        // the date value of each date column
};

// file and table point at the dictionary list entry and its table definition; rows keep the file's
// line order.
struct ImportFile {
    const reference::DictionaryFile* file;
    const TableDef* table;
    std::vector<ImportRow> rows;
};

// The local calendar year, handed to readDateText with every local date of a file.
int currentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Reads and checks one file; nullopt with `error` naming file and line.
std::optional<ImportFile> readFile(const fs::path& folder, const reference::DictionaryFile& file,
                                   std::string& error)
{
    const fs::path path = folder / file.fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    // The whole file as raw bytes; decodeText turns them into text before dataLines splits it into
    // numbered lines of fields.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImportFile out{&file, findTable(file.table), {}};
    const TableDef& table = *out.table;
    std::vector<int> lookupColumns;
    // Positions of the lookup fields within table.fields, in lookupFields order, so that
    // row.lookup lines up with the placeholders that findExistingRow binds.
    for (const std::string_view f : file.lookupFields)
        lookupColumns.push_back(table.fieldIndex(f));
    const DateTextFormat russian; // the register's short dates: day.month.year
    const int year = currentYear();
    for (reference::DataLine& line : reference::dataLines(reference::decodeText(bytes))) {
        const std::string where = std::string(file.fileName) + " line " + std::to_string(line.number) + ": ";
        if (line.fields.size() < table.fields.size()) {
            error = where + std::to_string(line.fields.size()) + " fields, at least " +
                    std::to_string(table.fields.size()) + " expected";
            return std::nullopt;
        }
        ImportRow row;
        row.line = line.number;
        // Lookup values are taken as written, not upper-cased like texts.
        for (const int col : lookupColumns)
            row.lookup.push_back(line.fields[std::size_t(col)]);
        for (std::size_t j = 0; j < table.fields.size(); ++j) {
            std::string text = upperCaseUtf8(line.fields[j]);
            double date = 0;
            // The rule is chosen per cell from the file name, the field and its position.
            switch (reference::ruleOfCell(file.fileName, table.fields[j], j)) {
            case reference::CellRule::Text: break;
            // An ISO date that does not convert quietly becomes 0 (no date), whereas a local date
            // that does not read stops the import.
            case reference::CellRule::IsoDate: date = isoToDateValue(text).value_or(0); break;
            case reference::CellRule::LocalDate:
                // An empty local date cell is accepted and keeps date 0.
                if (!text.empty()) {
                    const auto value = readDateText(text, russian, year);
                    if (!value) {
                        error = where + "\"" + text + "\" is not a date";
                        return std::nullopt;
                    }
                    date = *value;
                }
                break;
            }
            // The text is kept for date cells too, so texts always has one entry per column.
            row.texts.push_back(std::move(text));
            row.dates.push_back(date);
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// The first row whose lookup fields hold the line's values (compared as the
// columns compare text); 0 when none.
std::int64_t findExistingRow(SqliteConnection& db, const ImportFile& f, const ImportRow& row)
{
    // With lookupFields {"Code","Name"} this builds SELECT ID FROM "<table>" WHERE "Code" = ? AND
    // "Name" = ? ORDER BY ID LIMIT 1, so the lowest matching ID wins.
    std::string sql = "SELECT ID FROM \"" + std::string(f.table->name) + "\" WHERE ";
    for (std::size_t k = 0; k < f.file->lookupFields.size(); ++k)
        sql += (k ? " AND \"" : "\"") + std::string(f.file->lookupFields[k]) + "\" = ?";
    CachedStatement s = db.cached(sql + " ORDER BY ID LIMIT 1");
    for (std::size_t k = 0; k < row.lookup.size(); ++k)
        sqlite3_bind_text(s, int(k + 1), row.lookup[k].data(), int(row.lookup[k].size()), SQLITE_STATIC);
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
}

// One entry per table field in declared order: every non-date field takes the upper-cased text, a
// date field its date value as a real.
RecordFields recordOf(const TableDef& table, const ImportRow& row)
{
    RecordFields r;
    for (std::size_t j = 0; j < table.fields.size(); ++j) {
        FieldValue v;
        if (table.fields[j].kind != FieldKind::Date) {
            v.kind = FieldValue::Kind::Text;
            v.text = row.texts[j];
        } else if (row.dates[j] != 0) {
            v.kind = FieldValue::Kind::Real;
            v.real = row.dates[j];
        } // no date: NULL, stored as empty text
        r.fields.push_back({&table.fields[j], v});
    }
    return r;
}

struct Counts {
    int added = 0, changed = 0, unchanged = 0;
};

} // namespace

// Reads the program's own path through /proc/self/exe; a candidate counts only when MO.csv is a
// regular file in it, and when the link cannot be read or no candidate qualifies, the fixed folder
// is returned without being checked.
std::string defaultReferenceFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path dir = exe.parent_path();
        const fs::path share = dir.parent_path() / "share";
        for (const fs::path& candidate : {dir / "data", share / "kantira-server", share / "kantira"})
            if (fs::is_regular_file(candidate / "MO.csv", ec))
                return candidate.string();
    }
    return "/usr/share/kantira-server";
}

int runImport(const CommandLine& c)
{
    // An empty --from style value (importFrom) means the default folder.
    const fs::path folder = c.importFrom.empty() ? fs::path(defaultReferenceFolder()) : fs::path(c.importFrom);
    std::vector<ImportFile> files;
    std::string error;
    // Every file is read and checked before the database is looked at, so one bad file ends the
    // run with nothing written.
    for (const reference::DictionaryFile& file : reference::dictionaryFiles()) {
        auto read = readFile(folder, file, error);
        if (!read) {
            std::cerr << "kantira-server: " << error << "; nothing imported\n";
            return 1;
        }
        files.push_back(std::move(*read));
    }
    // A missing database file is reported, never created, and only after all files have passed.
    if (!fs::exists(c.db)) {
        std::cerr << "kantira-server: no database " << c.db << '\n';
        return 1;
    }
    std::vector<Counts> counts(files.size());
    try {
        SqliteConnection db(c.db);
        // An administrator account named after the shell, holding the admin group's default
        // rights; all writes and audit rows go out under its name.
        Account shell;
        shell.logonName = shellAccount();
        shell.isAdmin = true;
        shell.rights = *AccessRights::parse(defaultAccessRights(kAdminGroup));
        RecordStore store(db, shell);
        AuditRows audit(shell.logonName);
        // The store collects audit rows in memory during the writes; they reach the database only
        // at audit.write below.
        store.keepAuditRows(&audit);
        Transaction tx(db);
        for (std::size_t k = 0; k < files.size(); ++k) {
            const ImportFile& f = files[k];
            // Every line is looked up before the file's first write, as the
            // client's import does: two new lines of one key add two rows.
            std::vector<std::int64_t> found;
            for (const ImportRow& row : f.rows)
                found.push_back(findExistingRow(db, f, row));
            for (std::size_t i = 0; i < f.rows.size(); ++i) {
                RecordFields record = recordOf(*f.table, f.rows[i]);
                const std::string where = std::string(f.file->fileName) + " line " + std::to_string(f.rows[i].line);
                // A line with no matching row is inserted; any status other than Ok, Unchanged
                // included, throws and so abandons the whole import.
                if (found[i] == 0) {
                    const WriteOutcome r = store.insert(*f.table, record);
                    if (r.status != WriteStatus::Ok)
                        throw SqliteError(where + ": " + r.error);
                    ++counts[k].added;
                    continue;
                }
                // The row's JSON before and after the modify is compared, so a matched line whose
                // values equal the stored ones counts as unchanged.
                const auto before = store.recordJson(*f.table, found[i]);
                const WriteOutcome r = store.modify(*f.table, found[i], record);
                if (r.status != WriteStatus::Ok)
                    throw SqliteError(where + ": " + r.error);
                ++(store.recordJson(*f.table, found[i]) == before ? counts[k].unchanged : counts[k].changed);
            }
        }
        // Audit rows are written inside the same transaction, just before the commit, so rows and
        // their audit rows go in together.
        audit.write(db);
        tx.commit();
    } catch (const std::exception& e) {
        std::cerr << "kantira-server: " << e.what() << "; nothing imported\n";
        return 1;
    }
    // Reached only after the commit; each file's counts follow on its own line.
    std::cout << "kantira-server: imported " << folder.string() << " into " << c.db << '\n';
    for (std::size_t k = 0; k < files.size(); ++k)
        std::cout << "  " << files[k].file->fileName << " (" << files[k].table->name << "): " << counts[k].added
                  << " added, " << counts[k].changed << " changed, " << counts[k].unchanged << " unchanged\n";
    return 0;
}

} // namespace kantira::server
