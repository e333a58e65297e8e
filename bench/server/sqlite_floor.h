// Floors for the server's figures: the same work done straight through the
// SQLite C API, in the same run, on files with the server's schema and
// connection settings. A server figure divided by its floor is what the
// server adds (HTTP, JSON, rights, audit) and stays comparable between a
// quiet and a loaded machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kantira::server {
class SqliteConnection;
}

namespace kantira::bench {

// The rows of a batch body ({"<Table>":[..., "POST",{fields}, ...]}),
// parsed once before any timing so the floor measures only SQLite.
class BatchRows {
public:
    // Throws std::runtime_error on a body that is not an all-POST batch.
    explicit BatchRows(const std::string& batchBody);

    const std::string& table() const { return m_table; }
    const std::vector<std::string>& columns() const { return m_columns; }
    std::size_t rowCount() const { return m_columns.empty() ? 0 : m_values.size() / m_columns.size(); }

    struct Value {
        bool isText = false;
        std::int64_t number = 0;
        std::string text;
    };
    const Value& at(std::size_t row, std::size_t column) const { return m_values[row * m_columns.size() + column]; }

private:
    std::string m_table;
    std::vector<std::string> m_columns;
    std::vector<Value> m_values;
};

// A database file of the register's schema opened with the server's own
// connection settings (page size, WAL, synchronous=FULL, caches).
class FloorDatabase {
public:
    // Creates `path` (which must not exist) with the twelve tables.
    explicit FloorDatabase(const std::string& path);
    ~FloorDatabase();
    FloorDatabase(const FloorDatabase&) = delete;
    FloorDatabase& operator=(const FloorDatabase&) = delete;

    // Inserts the rows with one prepared INSERT (bind, step, reset),
    // committing every `commitEvery` rows (0: one transaction for all).
    // Returns the seconds taken; throws on an SQLite error.
    double insert(const BatchRows& rows, std::size_t commitEvery = 0);

private:
    std::unique_ptr<server::SqliteConnection> m_db;
};

// Opens an existing register file (the server's, while it runs) and reads
// `count` cases by ID in [1, maxId], every column of each, with one prepared
// SELECT. Returns the seconds taken.
double pointReads(const std::string& path, std::int64_t maxId, int count, std::uint32_t seed);

} // namespace kantira::bench
