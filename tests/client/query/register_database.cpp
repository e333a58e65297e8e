/*
 * Provides an in-memory SQLite copy of the register schema for query tests. The constructor
 * creates each table from registerTables() with an integer primary key ID followed by the defined
 * fields. exec runs setup statements, ids collects the first column of each result row, and runs
 * reports whether a query completes. Before preparing, ids and runs replace every :( ): parameter
 * marker with the text inside it, so the client's queries run as plain SQL.
 */
#include "register_database.h"

#include "common/schema.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kantira::query::test {
namespace {

const char* columnType(FieldKind kind)
{
    // Dates are stored as TEXT, so they hold ISO strings, or '' as the server stores an empty
    // date.
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Date:
        return "TEXT";
    case FieldKind::Blob:
        return "BLOB";
    default:
        return "INTEGER";
    }
}

struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

} // namespace

std::string inlineParametersAsLiterals(const QString& sql)
{
    // The match is non-greedy, so two markers on one line, such as :('ИВ%'): and :(3):, become
    // 'ИВ%' and 3 separately instead of one span.
    static const QRegularExpression kParameter(QStringLiteral(":\\((.*?)\\):"));
    QString text = sql;
    text.replace(kParameter, QStringLiteral("\\1"));
    return text.toStdString();
}

RegisterDatabase::RegisterDatabase()
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(":memory:", &db);
    // The handle goes into m_db before rc is checked, because SQLite may return a handle even when
    // opening fails.
    m_db.reset(db);
    EXPECT_EQ(rc, SQLITE_OK);
    for (const TableDef& table : registerTables()) {
        std::string ddl = "CREATE TABLE \"" + std::string(table.name) + "\" (ID INTEGER PRIMARY KEY";
        for (const FieldDef& f : table.fields)
            ddl += ", \"" + std::string(f.name) + "\" " + columnType(f.kind);
        exec(ddl + ")");
    }
}

void RegisterDatabase::exec(const std::string& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &error);
    // This is EXPECT rather than ASSERT: a failed statement is reported with its SQL, and the test
    // goes on.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << "\n" << sql;
    sqlite3_free(error);
}

std::vector<std::int64_t> RegisterDatabase::ids(const QString& sql)
{
    const std::string text = inlineParametersAsLiterals(sql);
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.get(), text.c_str(), -1, &raw, nullptr);
    // The statement is wrapped before rc is checked; on failure raw stays null, and finalizing a
    // null statement does nothing.
    Statement statement(raw);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(m_db.get()) << "\n" << text;
    std::vector<std::int64_t> result;
    if (rc != SQLITE_OK)
        return result;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        result.push_back(sqlite3_column_int64(statement.get(), 0));
    // Anything other than SQLITE_DONE after the rows is an error partway through; it is reported,
    // and the rows read so far are still returned.
    EXPECT_EQ(step, SQLITE_DONE) << sqlite3_errmsg(m_db.get());
    return result;
}

bool RegisterDatabase::runs(const QString& sql)
{
    const std::string text = inlineParametersAsLiterals(sql);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), text.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    Statement statement(raw);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    // Unlike ids, this records no test failure. Rows are discarded, and only whether preparing and
    // stepping finished without error counts.
    return step == SQLITE_DONE;
}

} // namespace kantira::query::test
