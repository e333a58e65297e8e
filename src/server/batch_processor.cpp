/*
 * Runs a batch of record writes against one table from a JSON body and answers with one result per
 * row. simdjson parses the body, which is either a bare array or wrapped as {"Table":[...]}, and
 * may begin with an "automaticTransactionPerRow", N pair. The rest is a flat list of verb and
 * value pairs. Each pair goes to RecordStore add, update or remove inside a Transaction, and audit
 * rows gathered in AuditRows are written just before each commit, so a change and its audit rows
 * commit together. The first malformed or refused row rolls back the open transaction and ends the
 * batch with an error.
 */
#include "server/batch_processor.h"

#include "server/audit_log.h"
#include "server/json_text.h"
#include "server/record_store.h"
#include "server/sqlite_connection.h"

#include <simdjson.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kantira::server {

BatchAnswer runBatch(SqliteConnection& db, const Account& caller, const TableDef& table,
                     const std::string& body)
{
    // Batches can be tens of megabytes: parse them with simdjson. A worker
    // keeps its parser's buffers for everyday batches; those of a larger one
    // (several times its size) go back to the system after it.
    constexpr std::size_t kKeptParserBytes = std::size_t(4) << 20;
    thread_local simdjson::dom::parser kept;
    std::optional<simdjson::dom::parser> once;
    // Bodies up to 4 MiB reuse the worker's thread_local parser; a larger body gets a parser that
    // is destroyed on return.
    simdjson::dom::parser& parser = body.size() <= kKeptParserBytes ? kept : once.emplace();
    // Capacity is set a quarter above the body, capped at the larger of the body and 4 MiB. A 3
    // MiB body gets 3.75 MiB and a 3.5 MiB body gets 4 MiB. A 10 MiB body, with its own parser,
    // gets exactly 10 MiB.
    if (body.size() > parser.capacity() &&
        parser.allocate(std::min(body.size() + body.size() / 4, std::max(body.size(), kKeptParserBytes))) !=
            simdjson::SUCCESS) // room for the next one, within what is kept
        return {500, errorBody(500, "batch too large")};
    simdjson::dom::element doc;
    // The request buffer usually has the padding already: no copy then.
    if (parser.parse(body.data(), body.size(), body.capacity() < body.size() + simdjson::SIMDJSON_PADDING).get(doc) != simdjson::SUCCESS)
        return {500, errorBody(500, "batch is not JSON")};
    simdjson::dom::array rows;
    simdjson::dom::object wrapper;
    // A bare array is taken as the rows. Otherwise the body must be an object with one key that
    // matches the table name, ignoring case, and whose value is the array.
    if (doc.get_array().get(rows) != simdjson::SUCCESS) {
        if (doc.get_object().get(wrapper) != simdjson::SUCCESS || wrapper.size() != 1)
            return {500, errorBody(500, "batch body must be {\"" + std::string(table.name) + "\":[...]}")};
        const auto [key, value] = *wrapper.begin();
        if (!equalsIgnoreCase(key, table.name) || value.get_array().get(rows) != simdjson::SUCCESS)
            return {500, errorBody(500, "batch body must be {\"" + std::string(table.name) + "\":[...]}")};
    }

    auto it = rows.begin();
    const auto end = rows.end();
    std::size_t perTransaction = 0; // 0: the whole batch
    // An optional leading pair sets how many rows each transaction holds:
    // ["automaticTransactionPerRow",100,...] commits every 100 rows. A negative or non-integer
    // count is refused.
    if (it != end && (*it).is_string() && std::string_view(*it) == "automaticTransactionPerRow") {
        ++it;
        if (it == end || !(*it).is_int64() || std::int64_t(*it) < 0)
            return {500, errorBody(500, "bad automaticTransactionPerRow")};
        perTransaction = std::size_t(std::int64_t(*it));
        ++it;
    }

    RecordStore store(db, caller);
    AuditRows auditRows(caller.logonName);
    // Audit rows are collected rather than written at once, so they can be written inside the
    // chunk's transaction just before its commit.
    store.keepAuditRows(&auditRows);
    RecordFields record;
    std::vector<std::int64_t> results;
    // Each row takes two array elements, a verb and a value.
    results.reserve(rows.size() / 2);
    bool allOk = true;
    std::unique_ptr<Transaction> tx;
    std::size_t inChunk = 0;

    // Chunks already committed stay in the database; only the open chunk and its pending audit
    // rows are dropped.
    auto fail = [&](const std::string& text) -> BatchAnswer {
        auditRows.clear();
        tx.reset(); // rolls back the open chunk
        return {500, errorBody(500, text)};
    };

    while (it != end) {
        // This is the 1-based number of the row being read, because exactly one result is pushed
        // for each completed row.
        const auto row = [&] { return std::to_string(results.size() + 1); };
        if (!(*it).is_string())
            return fail("malformed batch row " + row());
        const std::string_view verb = *it;
        ++it;
        if (it == end)
            return fail("batch row " + row() + " has no value");
        const simdjson::dom::element value = *it;
        ++it;
        // A transaction opens lazily at a chunk's first row, so a batch that ends on a chunk
        // boundary leaves no empty transaction open.
        if (!tx)
            tx = std::make_unique<Transaction>(db);

        std::string error;
        WriteOutcome r;
        bool isAdd = false;
        // record is reused across rows; clearing its id stops an id from an earlier row carrying
        // into this one.
        record.id = 0;
        // POST reads a field object and SIMPLE reads an array of values; both add a record.
        if (equalsIgnoreCase(verb, "POST") || equalsIgnoreCase(verb, "SIMPLE")) {
            isAdd = true;
            const bool simple = equalsIgnoreCase(verb, "SIMPLE");
            simdjson::dom::object object;
            simdjson::dom::array values;
            const bool parsed = simple ? value.get_array().get(values) == simdjson::SUCCESS &&
                                             record.readSimple(table, values, error)
                                       : value.get_object().get(object) == simdjson::SUCCESS &&
                                             record.readObject(table, object, error);
            if (!parsed)
                return fail("batch row " + row() + ": " + (error.empty() ? "bad value" : error));
            r = store.add(table, record);
        } else if (equalsIgnoreCase(verb, "PUT")) {
            simdjson::dom::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS || !record.readObject(table, object, error))
                return fail("batch row " + row() + ": " + (error.empty() ? "bad value" : error));
            if (record.id == 0)
                return fail("batch row " + row() + ": PUT without RowID");
            r = store.update(table, record.id, record);
        } else if (equalsIgnoreCase(verb, "DELETE")) {
            if (!value.is_int64())
                return fail("batch row " + row() + ": DELETE without an ID");
            r = store.remove(table, std::int64_t(value));
        } else {
            return fail("batch row " + row() + ": unknown verb " + std::string(verb));
        }

        // Forbidden and bad input stop the whole batch; any other failed update or delete only
        // gives its row 400.
        if (r.status == WriteStatus::Forbidden || r.status == WriteStatus::BadInput)
            return fail("batch row " + row() + ": " + r.error);
        std::int64_t result = 0;
        // An add answers the new id, or 0 when it did not succeed.
        if (isAdd) {
            result = r.status == WriteStatus::Ok ? r.id : 0;
            allOk = false; // adds answer their IDs
        } else {
            // A PUT that changed nothing, for example, gives 304 and clears allOk.
            result = r.status == WriteStatus::Ok          ? 200
                     : r.status == WriteStatus::Unchanged ? 304
                                                          : 400;
            allOk &= result == 200;
        }
        results.push_back(result);

        // Audit rows are written before the commit so that they land in the same transaction as
        // the changes they record.
        if (perTransaction != 0 && ++inChunk >= perTransaction) {
            auditRows.write(db);
            tx->commit();
            tx.reset();
            inChunk = 0;
        }
    }
    // The last, partly filled chunk, or the single whole-batch transaction, commits here.
    if (tx) {
        auditRows.write(db);
        tx->commit();
    }

    // ["OK"] is returned only when every row was a PUT or DELETE answered 200. An empty batch
    // answers [], and a PUT that succeeds followed by an unchanged DELETE gives [200,304].
    if (allOk && !results.empty())
        return {200, "[\"OK\"]"};
    std::string out = "[";
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (k)
            out += ',';
        appendJsonInt(out, results[k]);
    }
    out += ']';
    return {200, std::move(out)};
}

} // namespace kantira::server
