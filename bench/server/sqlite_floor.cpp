/*
 * Measures the plain SQLite cost under the server. BatchRows flattens a batch request body into
 * one table's column names and cell values. FloorDatabase replays those rows as prepared inserts
 * into a new database built with the server's schema, committing every N rows. pointReads times
 * random lookups by ID on an existing database. Both timers include statement preparation as well
 * as execution.
 */
#include "sqlite_floor.h"

#include "bench_support.h"
#include "server/storage/database_schema.h"
#include "server/storage/sqlite_connection.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>

namespace kantira::bench {
namespace {

using server::SqliteConnection;
using server::SqliteError;
using server::StatementPtr;

StatementPtr prepare(SqliteConnection& db, const std::string& sql)
{
    std::string error;
    StatementPtr s = db.prepare(sql, error);
    if (!s)
        throw SqliteError(sql + ": " + error);
    return s;
}

std::string quoted(const std::string& name) { return '"' + name + '"'; }

} // namespace

// The body is one object whose single key names the table and whose array alternates a command
// with its fields. For example, {"Recs":["POST",{"A":"x","B":1},"POST",{"A":"y","B":2}]} gives
// columns A, B and four values, appended row after row.
BatchRows::BatchRows(const std::string& batchBody)
{
    const auto body = nlohmann::ordered_json::parse(batchBody);
    if (!body.is_object() || body.size() != 1 || !body.begin().value().is_array())
        throw std::runtime_error("not a batch body");
    m_table = body.begin().key();
    const auto& commands = body.begin().value();
    std::size_t i = 0;
    // A leading automaticTransactionPerRow command is skipped together with the element after it.
    if (i < commands.size() && commands[i] == "automaticTransactionPerRow")
        i += 2;
    for (; i + 1 < commands.size(); i += 2) {
        const auto& fields = commands[i + 1];
        if (commands[i] != "POST" || !fields.is_object())
            throw std::runtime_error("the floor replays adds only");
        // The first row fixes the column order. Later rows must have the same field count, and
        // at() throws if a row lacks one of the names.
        if (m_columns.empty())
            for (const auto& [name, value] : fields.items())
                m_columns.push_back(name);
        if (fields.size() != m_columns.size())
            throw std::runtime_error("rows of a batch differ in their fields");
        for (const std::string& name : m_columns) {
            const auto& v = fields.at(name);
            Value value;
            // Only strings and integers are accepted; floats, booleans and null are rejected.
            if (v.is_string()) {
                value.isText = true;
                value.text = v.get<std::string>();
            } else if (v.is_number_integer()) {
                value.number = v.get<std::int64_t>();
            } else {
                throw std::runtime_error("unexpected value of " + name);
            }
            m_values.push_back(std::move(value));
        }
    }
}

FloorDatabase::FloorDatabase(const std::string& path)
{
    // Refusing an existing path makes every run start from an empty file.
    if (std::filesystem::exists(path))
        throw std::runtime_error(path + " exists");
    m_db = std::make_unique<SqliteConnection>(path, true);
    server::createSchema(*m_db);
}

FloorDatabase::~FloorDatabase() = default;

double FloorDatabase::insert(const BatchRows& rows, std::size_t commitEvery)
{
    // Builds, for example, INSERT INTO "Recs" ("A","B") VALUES (?,?).
    std::string sql = "INSERT INTO " + quoted(rows.table()) + " (";
    std::string marks;
    for (const std::string& c : rows.columns()) {
        if (!marks.empty()) {
            sql += ',';
            marks += ',';
        }
        sql += quoted(c);
        marks += '?';
    }
    sql += ") VALUES (" + marks + ')';

    const auto t0 = Clock::now();
    StatementPtr insertRow = prepare(*m_db, sql);
    StatementPtr begin = prepare(*m_db, "BEGIN IMMEDIATE");
    StatementPtr commit = prepare(*m_db, "COMMIT");
    // Any result other than SQLITE_DONE throws. Otherwise the statement is reset so it can be
    // stepped again.
    const auto step = [&](sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            throw SqliteError(m_db->lastError());
        sqlite3_reset(s);
    };
    const std::size_t columns = rows.columns().size();
    std::size_t inTransaction = 0;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        if (inTransaction == 0)
            step(begin.get());
        for (std::size_t c = 0; c < columns; ++c) {
            const BatchRows::Value& v = rows.at(r, c);
            // Text is bound with SQLITE_STATIC, so it is not copied and must stay alive in rows
            // while the statement steps.
            if (v.isText)
                sqlite3_bind_text(insertRow.get(), int(c) + 1, v.text.data(), int(v.text.size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(insertRow.get(), int(c) + 1, v.number);
        }
        step(insertRow.get());
        // With commitEvery 4 and 10 rows, commits follow rows 4 and 8, and the last 2 rows are
        // committed after the loop. With 0 the count never matches, so all rows share one
        // transaction.
        if (++inTransaction == commitEvery) {
            step(commit.get());
            inTransaction = 0;
        }
    }
    if (inTransaction > 0)
        step(commit.get());
    return secondsSince(t0);
}

double pointReads(const std::string& path, std::int64_t maxId, int count, std::uint32_t seed)
{
    SqliteConnection db(path);
    const auto t0 = Clock::now();
    StatementPtr select = prepare(db, "SELECT * FROM \"Recs\" WHERE ID=?");
    std::uint32_t x = seed;
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step modulo 2^32, giving IDs 1 + x % maxId. For example, seed 0
        // and maxId 1000 give x = 1013904223 and ID 224.
        x = x * 1664525u + 1013904223u;
        sqlite3_bind_int64(select.get(), 1, 1 + std::int64_t(x % std::uint32_t(maxId)));
        if (sqlite3_step(select.get()) != SQLITE_ROW)
            throw SqliteError("case missing: " + db.lastError());
        // Text cells add their byte length and other cells the low bit of their integer value, so
        // every fetched cell counts toward the total.
        const int n = sqlite3_column_count(select.get());
        for (int c = 0; c < n; ++c) {
            // Every cell fetched in its own type, as a record answer needs it.
            if (sqlite3_column_type(select.get(), c) == SQLITE_TEXT)
                bytes += std::size_t(sqlite3_column_bytes(select.get(), c));
            else
                bytes += std::size_t(sqlite3_column_int64(select.get(), c) & 1);
        }
        sqlite3_reset(select.get());
    }
    const double seconds = secondsSince(t0);
    // This check runs after the timer stops, so it adds nothing to the measured time.
    if (bytes == 0)
        throw std::runtime_error("point reads read nothing");
    return seconds;
}

} // namespace kantira::bench
