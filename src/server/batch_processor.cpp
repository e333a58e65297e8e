#include "server/batch_processor.h"

#include "server/json_text.h"
#include "server/record_store.h"
#include "server/sqlite_connection.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace kantira::server {
namespace {

using json = nlohmann::json;

struct BatchFailure {
    std::string text;
};

} // namespace

BatchAnswer runBatch(SqliteConnection& db, const Account& caller, const TableDef& table,
                     std::string_view body)
{
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded())
        return {500, errorBody(500, "batch is not JSON")};
    const json* rows = nullptr;
    if (doc.is_array()) {
        rows = &doc;
    } else if (doc.is_object() && doc.size() == 1 && doc.begin().value().is_array() &&
               equalsIgnoreCase(doc.begin().key(), table.name)) {
        rows = &doc.begin().value();
    } else {
        return {500, errorBody(500, "batch body must be {\"" + std::string(table.name) + "\":[...]}")};
    }

    std::size_t i = 0;
    std::size_t perTransaction = 0; // 0: the whole batch
    if (i < rows->size() && (*rows)[i].is_string() &&
        (*rows)[i].get_ref<const std::string&>() == "automaticTransactionPerRow") {
        if (i + 1 >= rows->size() || !(*rows)[i + 1].is_number_integer() ||
            (*rows)[i + 1].get<std::int64_t>() < 0)
            return {500, errorBody(500, "bad automaticTransactionPerRow")};
        perTransaction = std::size_t((*rows)[i + 1].get<std::int64_t>());
        i += 2;
    }

    RecordStore store(db, caller);
    std::vector<std::int64_t> results;
    results.reserve((rows->size() - i) / 2);
    bool allOk = true;
    std::unique_ptr<Transaction> tx;
    std::size_t inChunk = 0;

    auto fail = [&](std::string text) -> BatchAnswer {
        tx.reset(); // rolls back the open chunk
        return {500, errorBody(500, text)};
    };

    while (i < rows->size()) {
        if (!(*rows)[i].is_string() || i + 1 >= rows->size())
            return fail("malformed batch row " + std::to_string(results.size() + 1));
        const std::string& verb = (*rows)[i].get_ref<const std::string&>();
        const json& value = (*rows)[i + 1];
        i += 2;
        if (!tx)
            tx = std::make_unique<Transaction>(db);

        WriteOutcome r;
        bool isAdd = false;
        if (equalsIgnoreCase(verb, "POST")) {
            isAdd = true;
            r = store.add(table, value);
        } else if (equalsIgnoreCase(verb, "SIMPLE")) {
            isAdd = true;
            r = store.addSimple(table, value);
        } else if (equalsIgnoreCase(verb, "PUT")) {
            std::int64_t id = 0;
            if (value.is_object()) {
                for (auto it = value.begin(); it != value.end(); ++it)
                    if ((equalsIgnoreCase(it.key(), "RowID") || equalsIgnoreCase(it.key(), "ID")) &&
                        it.value().is_number_integer())
                        id = it.value().get<std::int64_t>();
            }
            if (id == 0)
                return fail("PUT row without RowID");
            r = store.update(table, id, value);
        } else if (equalsIgnoreCase(verb, "DELETE")) {
            if (!value.is_number_integer())
                return fail("DELETE row without an ID");
            r = store.remove(table, value.get<std::int64_t>());
        } else {
            return fail("unknown batch verb " + verb);
        }

        if (r.status == WriteStatus::Forbidden)
            return fail(r.error);
        if (r.status == WriteStatus::BadInput)
            return fail(r.error);
        std::int64_t result = 0;
        if (isAdd) {
            result = r.status == WriteStatus::Ok ? r.id : 0;
            allOk = false; // adds answer their IDs
        } else {
            result = r.status == WriteStatus::Ok          ? 200
                     : r.status == WriteStatus::Unchanged ? 304
                                                          : 400;
            allOk &= result == 200;
        }
        results.push_back(result);

        if (perTransaction != 0 && ++inChunk >= perTransaction) {
            tx->commit();
            tx.reset();
            inChunk = 0;
        }
    }
    if (tx)
        tx->commit();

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
