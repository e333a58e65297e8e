// Client SQL: list queries (exactly one read-only SELECT) and statements of
// the remote-SQL right, both under the SQL guard with inline parameters bound.
#pragma once

#include "server/answer/block_body.h"
#include "server/answer/http_message.h"
#include "server/answer/list_cache.h"
#include "server/security/account.h"
#include "server/storage/storage_error.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kantira::server {

class SqliteConnection;

// A list read: one of body, blocks or cached holds it, or it has been
// streamed already.
struct ListAnswer {
    std::string body;
    BlockBody blocks; // a list with rows: the whole answer, in place of body
    bool streamed = false;
    std::shared_ptr<const CachedList> cached; // the answer, shared
};

// Bounds of one list query.
struct QueryLimits {
    std::chrono::milliseconds maxTime{std::chrono::seconds(120)};
    std::size_t maxAnswerBytes = std::size_t(512) << 20;
    // Polled while the query runs: the client went away or the server stops.
    const std::function<bool()>* abandoned = nullptr;
    // When set, an answer past kStreamFromBytes goes out while the rows are
    // still being read; the answer then comes back `streamed`.
    AnswerStream* stream = nullptr;
    // When set, large answers are shared with requests for the same list
    // that arrived before the rows were read.
    ListCache* cache = nullptr;
    std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
};

// Smaller lists are sent whole, with their length and any error as a
// proper answer.
constexpr std::size_t kStreamFromBytes = std::size_t(4) << 20;

// The list (expanded when there are rows, the header-only form for none, a
// line feed at the end). Malformed for an SQL error or a statement that is
// no single read; OverLimit when a limit stops the query; ReadRefused when
// a table read is refused; Cancelled when the client went away.
StorageResult<ListAnswer> runListQuery(SqliteConnection& db, const Account& caller, std::string_view sql,
                       const QueryLimits& limits = {});

// Refused when refused or failed, Malformed for a body that is no SQL. One
// transaction with its audit row.
StorageResult<void> runStatement(SqliteConnection& db, const Account& caller, std::string_view sql);

// True when only blanks, semicolons and comments remain.
bool isOnlyTrailer(std::string_view tail);

} // namespace kantira::server
