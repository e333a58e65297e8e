#include "server/storage/batch_processor.h"

#include "server/storage/audit_log.h"
#include "server/answer/json_text.h"
#include "server/storage/record_store.h"
#include "server/storage/sqlite_connection.h"

#include <simdjson.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kantira::server {

namespace {

enum class RowVerb { Add, Update, Delete };

Unexpected<StorageError> malformedBatch(std::string text) { return storageFailure(StorageErrorKind::Malformed, std::move(text)); }

// The rows of a batch: verb and value pairs after the optional
// automaticTransactionPerRow. Each row is read into `record` (or `id`)
// with what is wrong with it in `error`.
class BatchRows {
public:
    BatchRows(const TableDef& table, simdjson::dom::array rows) : m_table(table), m_it(rows.begin()), m_end(rows.end()) {}

    bool atEnd() const { return m_it == m_end; }
    // The row number of the last row read, from 1.
    std::size_t number() const { return m_number; }
    // Passes over an element that is no row (automaticTransactionPerRow).
    void skip() { ++m_it; }

    // nullopt with `error` for a malformed row.
    std::optional<RowVerb> next(RecordFields& record, std::int64_t& id, std::string& error)
    {
        ++m_number;
        if (!(*m_it).is_string()) {
            error = where() + "does not start with a verb (POST, SIMPLE, PUT or DELETE)";
            return std::nullopt;
        }
        const std::string_view verb = *m_it;
        ++m_it;
        if (m_it == m_end) {
            error = where() + "has no value";
            return std::nullopt;
        }
        const simdjson::dom::element value = *m_it;
        ++m_it;
        record.id = 0;
        const bool simple = equalsIgnoreCase(verb, "SIMPLE");
        if (simple || equalsIgnoreCase(verb, "POST")) {
            simdjson::dom::object object;
            simdjson::dom::array values;
            if (simple ? value.get_array().get(values) != simdjson::SUCCESS
                       : value.get_object().get(object) != simdjson::SUCCESS) {
                error = where() + (simple ? "SIMPLE needs an array of values" : "POST needs an object of fields");
                return std::nullopt;
            }
            if (!(simple ? record.readSimple(m_table, values, error) : record.readObject(m_table, object, error))) {
                error = where() + error;
                return std::nullopt;
            }
            return RowVerb::Add;
        }
        if (equalsIgnoreCase(verb, "PUT")) {
            simdjson::dom::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS) {
                error = where() + "PUT needs an object of fields";
                return std::nullopt;
            }
            if (!record.readObject(m_table, object, error)) {
                error = where() + error;
                return std::nullopt;
            }
            if (record.id <= 0) {
                error = where() + "PUT needs a RowID";
                return std::nullopt;
            }
            return RowVerb::Update;
        }
        if (equalsIgnoreCase(verb, "DELETE")) {
            if (!value.is_int64()) {
                error = where() + "DELETE needs an ID (a 64-bit integer)";
                return std::nullopt;
            }
            id = std::int64_t(value);
            return RowVerb::Delete;
        }
        error = where() + "has an unknown verb";
        return std::nullopt;
    }

private:
    std::string where() const { return "batch row " + std::to_string(m_number) + ' '; }

    const TableDef& m_table;
    simdjson::dom::array::iterator m_it, m_end;
    std::size_t m_number = 0;
};

} // namespace

StorageResult<std::string> runBatch(SqliteConnection& db, const Account& caller, const TableDef& table,
                     const std::string& body)
{
    // Batches can be tens of megabytes: parse them with simdjson. A worker
    // keeps its parser's buffers for everyday batches; those of a larger one
    // (several times its size) go back to the system after it.
    constexpr std::size_t kKeptParserBytes = std::size_t(4) << 20;
    thread_local simdjson::dom::parser kept;
    std::optional<simdjson::dom::parser> once;
    simdjson::dom::parser& parser = body.size() <= kKeptParserBytes ? kept : once.emplace();
    if (body.size() > parser.capacity() &&
        parser.allocate(std::min(body.size() + body.size() / 4, std::max(body.size(), kKeptParserBytes))) !=
            simdjson::SUCCESS) // room for the next one, within what is kept
        return storageFailure(StorageErrorKind::Internal, "batch too large");
    simdjson::dom::element doc;
    // The request buffer usually has the padding already: no copy then.
    if (const auto e = parser.parse(body.data(), body.size(), body.capacity() < body.size() + simdjson::SIMDJSON_PADDING)
                           .get(doc))
        return malformedBatch(std::string("the batch is not JSON: ") + simdjson::error_message(e));
    simdjson::dom::array rows;
    simdjson::dom::object wrapper;
    const std::string shape = "a batch body is {\"" + std::string(table.name) + "\":[...]}";
    if (doc.get_array().get(rows) != simdjson::SUCCESS) {
        if (doc.get_object().get(wrapper) != simdjson::SUCCESS || wrapper.size() != 1)
            return malformedBatch(shape);
        const auto [key, value] = *wrapper.begin();
        if (!equalsIgnoreCase(key, table.name) || value.get_array().get(rows) != simdjson::SUCCESS)
            return malformedBatch(shape);
    }

    std::size_t perTransaction = 0; // 0: the whole batch
    std::size_t skip = 0;           // array elements before the first row
    if (rows.size() > 0 && rows.at(0).is_string() && std::string_view(rows.at(0)) == "automaticTransactionPerRow") {
        const auto n = rows.at(1);
        if (n.error() || !n.is_int64() || std::int64_t(n) < 0)
            return malformedBatch("automaticTransactionPerRow needs a row count (an integer from 0)");
        perTransaction = std::size_t(std::int64_t(n));
        skip = 2;
    }
    auto firstRow = [&] {
        BatchRows r(table, rows);
        for (std::size_t k = 0; k < skip; ++k)
            r.skip();
        return r;
    };

    // Every row is read before the first write: a malformed batch is
    // refused without taking the write lock and writes nothing.
    RecordFields record;
    std::int64_t id = 0;
    std::string error;
    std::size_t rowCount = 0;
    for (BatchRows r = firstRow(); !r.atEnd(); ++rowCount)
        if (!r.next(record, id, error))
            return malformedBatch(error);

    RecordStore store(db, caller);
    AuditRows pendingAudit(caller.logonName);
    store.keepAuditRows(&pendingAudit);
    std::vector<std::int64_t> results;
    results.reserve(rowCount);
    bool allOk = true;
    std::unique_ptr<Transaction> tx;
    std::size_t inChunk = 0;

    auto fail = [&](StorageErrorKind kind, std::string text) {
        pendingAudit.clear();
        tx.reset(); // rolls back the open chunk
        return storageFailure(kind, std::move(text));
    };

    for (BatchRows r = firstRow(); !r.atEnd();) {
        const std::optional<RowVerb> verb = r.next(record, id, error);
        if (!verb) // read once already
            return fail(StorageErrorKind::Malformed, error);
        if (!tx)
            tx = std::make_unique<Transaction>(db);
        const WriteOutcome w = *verb == RowVerb::Add      ? store.insert(table, record)
                               : *verb == RowVerb::Update ? store.modify(table, record.id, record)
                                                          : store.remove(table, id);
        // A refused right aborts the batch (answered 500, as the field's
        // servers do).
        if (w.status == WriteStatus::Forbidden)
            return fail(StorageErrorKind::Aborted, "batch row " + std::to_string(r.number()) + ": " + w.error);
        if (w.status == WriteStatus::BadInput)
            return fail(StorageErrorKind::Malformed, "batch row " + std::to_string(r.number()) + ": " + w.error);
        std::int64_t result = 0;
        if (*verb == RowVerb::Add) {
            result = w.status == WriteStatus::Ok ? w.id : 0;
            allOk = false; // adds answer their IDs
        } else {
            result = w.status == WriteStatus::Ok          ? 200
                     : w.status == WriteStatus::Unchanged ? 304
                                                          : 400;
            allOk &= result == 200;
        }
        results.push_back(result);

        if (perTransaction != 0 && ++inChunk >= perTransaction) {
            pendingAudit.write(db);
            tx->commit();
            tx.reset();
            inChunk = 0;
        }
    }
    if (tx) {
        pendingAudit.write(db);
        tx->commit();
    }

    if (allOk && !results.empty())
        return std::string("[\"OK\"]");
    std::string out = "[";
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (k)
            out += ',';
        appendJsonInt(out, results[k]);
    }
    out += ']';
    return out;
}

} // namespace kantira::server
