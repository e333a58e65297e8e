#include "server/storage/database_schema.h"

#include "common/schema.h"
#include "server/storage/reference_coherence.h"
#include "server/storage/sqlite_connection.h"

#include <utility>
#include <vector>

namespace kantira::server {
namespace {

std::string quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

const char* columnType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return "TEXT COLLATE SYSTEMNOCASE";
    case FieldKind::Date: return "TEXT COLLATE ISO8601";
    case FieldKind::Blob: return "BLOB";
    default: return "INTEGER";
    }
}

struct GroupDefault {
    std::string_view ident;
    int sessionTimeout;
    std::string_view rights;
};

// Model indexes: 1 AuthGroup, 2 User, 3 MO, 4 Options, 5 Recs, 6 Diagnose,
// 7 Vrach, 8 Podtv, 9 Naprav, 10 LS, 11 LSDoz, 12 RecsLS.
constexpr GroupDefault kGroups[] = {
    // everything, including statements
    {"Admin", 10, "1,1-12,0,1-12,0,1-12,0,1-12,0"},
    // service account: reads, imports dictionaries and accounts, seeds
    // doctors, runs the data corrections; never touches groups
    {"Supervisor", 60, "1,2-12,0,2-12,0,3-12,0,3-12,0"},
    // pharmacists: read the register, write cases, drug links and options
    {"User", 60, "0,2-12,0,4-5,12,0,4-5,12,0,4-5,12,0"},
    // kept for the protocol's default groups; no account of ours is a guest
    {"Guest", 60, "0,0,0,0,0"},
};

// The write counters. The server raises them itself, once per table per
// committed transaction (see Transaction), rather than by a trigger per row:
// a trigger ran an UPDATE of the counter for every row written, which cost
// large batches up to twice the server time. Registers that had those
// triggers lose them here.
std::string writeCountDdl()
{
    const std::string counts = quoted(kWriteCountTable);
    std::string ddl = "CREATE TABLE IF NOT EXISTS " + counts +
                      " (\"TableName\" TEXT PRIMARY KEY, \"Count\" INTEGER NOT NULL) WITHOUT ROWID;\n";
    for (const TableDef& t : registerTables()) {
        const std::string name(t.name);
        ddl += "INSERT OR IGNORE INTO " + counts + " VALUES ('" + name + "', 0);\n";
        for (std::string_view event : {"INSERT", "UPDATE", "DELETE"})
            ddl += "DROP TRIGGER IF EXISTS " + quoted("WriteCount" + name + std::string(event)) + ";\n";
    }
    return ddl;
}

} // namespace

bool isDatabaseEmpty(SqliteConnection& db)
{
    CachedStatement s = db.cached("SELECT count(*) FROM sqlite_master");
    return sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) == 0;
}

std::string defaultAccessRights(std::string_view group)
{
    for (const auto& g : kGroups)
        if (g.ident == group)
            return std::string(g.rights);
    return {};
}

void createSchema(SqliteConnection& db)
{
    std::string ddl = "BEGIN;\n";
    for (const TableDef& t : registerTables()) {
        // AUTOINCREMENT: an ID once given is never given again, so nothing
        // that still names a deleted row can meet a new one under its ID.
        ddl += "CREATE TABLE " + quoted(t.name) + " (ID INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const FieldDef& f : t.fields) {
            ddl += ", " + quoted(f.name) + ' ' + columnType(f.kind);
            if (f.unique)
                ddl += " UNIQUE";
        }
        ddl += ");\n";
    }
    ddl += R"sql(
CREATE INDEX "IndexRecsSS" ON "Recs"("SS");
CREATE INDEX "IndexRecsLSSource" ON "RecsLS"("Source");
CREATE INDEX "IndexRecsLSDest" ON "RecsLS"("Dest");
CREATE INDEX "IndexOptionsName" ON "Options"("Name");
CREATE INDEX "IndexDiagnoseCode" ON "Diagnose"("Code");
CREATE INDEX "IndexVrachMO" ON "Vrach"("MO");
CREATE TABLE "AuditLog" (ID INTEGER PRIMARY KEY, "Time" TEXT NOT NULL, "Account" TEXT NOT NULL,
  "TableName" TEXT NOT NULL, "RecordID" INTEGER NOT NULL, "Operation" TEXT NOT NULL,
  "Fields" TEXT NOT NULL);
CREATE INDEX "IndexAuditLogRecord" ON "AuditLog"("TableName","RecordID");
CREATE TRIGGER "AuditLogNoUpdate" BEFORE UPDATE ON "AuditLog"
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
CREATE TRIGGER "AuditLogNoDelete" BEFORE DELETE ON "AuditLog"
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
)sql";
    ddl += writeCountDdl();
    ddl += "COMMIT;";
    db.exec(ddl);
    for (const auto& g : kGroups) {
        CachedStatement s = db.cached(
            "INSERT INTO \"AuthGroup\" (\"Ident\",\"SessionTimeout\",\"AccessRights\") VALUES (?,?,?)");
        sqlite3_bind_text(s, 1, g.ident.data(), int(g.ident.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 2, g.sessionTimeout);
        sqlite3_bind_text(s, 3, g.rights.data(), int(g.rights.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE)
            throw SqliteError(db.lastError());
    }
}

namespace {

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The highest ID `table` is known to have held: the largest present, or a
// larger one still named by a reference field (its row was deleted).
std::int64_t highestKnownId(SqliteConnection& db, std::string_view table)
{
    std::string sql = "SELECT max(m) FROM (SELECT max(ID) AS m FROM " + quoted(table);
    for (const ReferenceField& r : clearedReferences())
        if (r.target == table)
            sql += " UNION ALL SELECT max(" + quoted(r.field) + ") FROM " + quoted(r.table) + " WHERE typeof(" +
                   quoted(r.field) + ")='integer'";
    sql += ")";
    CachedStatement s = db.cached(sql);
    if (sqlite3_step(s) != SQLITE_ROW)
        throw SqliteError(db.lastError());
    return sqlite3_column_int64(s, 0);
}

// Rebuilds one table from its own CREATE text with AUTOINCREMENT added,
// keeping its rows, indexes and triggers.
void rebuildWithAutoincrement(SqliteConnection& db, std::string_view table, const std::string& createSql)
{
    const std::string upper = upperAscii(createSql);
    const std::string key = "INTEGER PRIMARY KEY";
    const std::size_t at = upper.find(key);
    const std::size_t open = createSql.find('(');
    if (at == std::string::npos || upper.find(key, at + 1) != std::string::npos || open == std::string::npos ||
        open > at)
        throw SqliteError("cannot upgrade table " + std::string(table) + ": its ID is not one INTEGER PRIMARY KEY");
    const std::string body = createSql.substr(open, at + key.size() - open) + " AUTOINCREMENT" +
                             createSql.substr(at + key.size());
    const std::string rebuilt = std::string(table) + "Rebuilt";

    std::vector<std::string> dependents; // indexes and triggers, recreated after
    {
        CachedStatement s = db.cached("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                                      "('index','trigger') AND sql IS NOT NULL");
        sqlite3_bind_text(s, 1, table.data(), int(table.size()), SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW)
            dependents.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    const std::int64_t floor = highestKnownId(db, table);
    db.exec("CREATE TABLE " + quoted(rebuilt) + ' ' + body);
    db.exec("INSERT INTO " + quoted(rebuilt) + " SELECT * FROM " + quoted(table));
    db.exec("DROP TABLE " + quoted(table));
    db.exec("ALTER TABLE " + quoted(rebuilt) + " RENAME TO " + quoted(table));
    for (const std::string& sql : dependents)
        db.exec(sql);
    // The next ID goes above every ID the table is known to have held.
    CachedStatement seq = db.cached("DELETE FROM sqlite_sequence WHERE name IN (?, ?)");
    sqlite3_bind_text(seq, 1, table.data(), int(table.size()), SQLITE_STATIC);
    sqlite3_bind_text(seq, 2, rebuilt.data(), int(rebuilt.size()), SQLITE_STATIC);
    if (sqlite3_step(seq) != SQLITE_DONE)
        throw SqliteError(db.lastError());
    CachedStatement set = db.cached("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
    sqlite3_bind_text(set, 1, table.data(), int(table.size()), SQLITE_STATIC);
    sqlite3_bind_int64(set, 2, floor);
    if (sqlite3_step(set) != SQLITE_DONE)
        throw SqliteError(db.lastError());
}

} // namespace

int upgradeIds(SqliteConnection& db)
{
    std::vector<std::pair<std::string_view, std::string>> old;
    for (const TableDef& t : registerTables()) {
        CachedStatement s = db.cached("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
        sqlite3_bind_text(s, 1, t.name.data(), int(t.name.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW)
            throw SqliteError("the register has no table " + std::string(t.name));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const std::string text = sql ? sql : "";
        if (upperAscii(text).find("AUTOINCREMENT") == std::string::npos)
            old.emplace_back(t.name, text);
    }
    if (old.empty())
        return 0;
    Transaction tx(db);
    for (const auto& [name, sql] : old)
        rebuildWithAutoincrement(db, name, sql);
    tx.commit();
    return int(old.size());
}

void upgradeSchema(SqliteConnection& db)
{
    // files made before the history of a record had its index
    db.exec("CREATE INDEX IF NOT EXISTS \"IndexAuditLogRecord\" ON \"AuditLog\"(\"TableName\",\"RecordID\")");
    db.exec("BEGIN;\n" + writeCountDdl() + "COMMIT;");
}

std::int64_t addAccount(SqliteConnection& db, std::string_view login, std::string_view display,
                        std::string_view passwordHash, std::string_view groupIdent, int role,
                        std::int64_t mo)
{
    std::int64_t groupId = 0;
    {
        CachedStatement g = db.cached("SELECT ID FROM \"AuthGroup\" WHERE \"Ident\" = ?");
        sqlite3_bind_text(g, 1, groupIdent.data(), int(groupIdent.size()), SQLITE_STATIC);
        if (sqlite3_step(g) != SQLITE_ROW)
            throw SqliteError("no such group: " + std::string(groupIdent));
        groupId = sqlite3_column_int64(g, 0);
    }
    CachedStatement s = db.cached(
        "INSERT INTO \"User\" (\"LogonName\",\"DisplayName\",\"PasswordHashHexa\",\"GroupRights\","
        "\"MO\",\"Role\",\"MOReadOnly\",\"DateB\",\"DateE\") VALUES (?,?,?,?,?,?,0,'','')");
    sqlite3_bind_text(s, 1, login.data(), int(login.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, display.data(), int(display.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, passwordHash.data(), int(passwordHash.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 4, groupId);
    sqlite3_bind_int64(s, 5, mo);
    sqlite3_bind_int(s, 6, role);
    if (sqlite3_step(s) != SQLITE_DONE)
        throw SqliteError(db.lastError());
    return sqlite3_last_insert_rowid(db.handle());
}

} // namespace kantira::server
