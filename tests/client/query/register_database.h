// An in-memory SQLite database with the register tables of common/schema.h,
// for running the client's SQL texts for real. Dates are ISO text and an
// empty date is "" (so Date() of it is NULL), as the server stores them.
#pragma once

#include <sqlite3.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kantira::query::test {

class RegisterDatabase {
public:
    RegisterDatabase();

    // Runs statements; fails the test on error.
    void exec(const std::string& sql);

    // The first column of every row of a query, which must not fail. Inline
    // parameters ":(value):" become the SQL literal they hold: a quoted text
    // with doubled quotes already is one.
    std::vector<std::int64_t> ids(const QString& sql);

    // Whether `sql` runs without an SQL error.
    bool runs(const QString& sql);

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> m_db;
};

// The query text with its inline parameters written as literals.
std::string inlineParametersAsLiterals(const QString& sql);

} // namespace kantira::query::test
