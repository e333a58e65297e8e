/*
 * Builds the malformed requests for one table from its schema. Field names are chosen by kind, and
 * faulty record objects, whole bodies and batch rows are listed as pairs of a label and a body.
 * Each faulty object becomes an add, an update of ID 1 and two batch rows. Each faulty body
 * becomes an add and an update, plus a batch body unless badBatch is cleared. Every batch body
 * puts a well-formed POST row before the faulty part.
 */
#include "support/malformed_requests.h"

#include <utility>

namespace kantira::test {
namespace {

struct Kind {
    std::string what;
    std::string text;
    // Cleared only where the same body is valid as a batch, as the empty array is.
    bool badBatch = true; // also malformed as a batch body
};

// Kinds whose JSON value is a number, used for the range and type cases below.
bool isNumber(FieldKind k)
{
    return k == FieldKind::Integer || k == FieldKind::Enumeration || k == FieldKind::Reference ||
           k == FieldKind::PackedTime;
}

// The name is returned quoted so it can go straight into JSON as a key.
std::string quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

// The first field of the table that `fits`, empty when none does.
template <typename Fits>
std::string fieldWhere(const TableDef& table, Fits&& fits)
{
    for (const FieldDef& f : table.fields)
        if (fits(f.kind))
            return quoted(f.name);
    return {};
}

// Record objects with one thing wrong in them.
std::vector<Kind> badObjects(const TableDef& table)
{
    const std::string text = fieldWhere(table, [](FieldKind k) { return k == FieldKind::Text; });
    const std::string number = fieldWhere(table, isNumber);
    const std::string narrow = fieldWhere(table, [](FieldKind k) {
        return k == FieldKind::Integer || k == FieldKind::Enumeration;
    });
    const std::string date = fieldWhere(table, [](FieldKind k) { return k == FieldKind::Date; });
    // ASCII-only lowering of the quoted name, so "Name" becomes "name". This gives a second key
    // that differs only in case.
    std::string lowerText = text;
    for (char& c : lowerText)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);

    std::vector<Kind> kinds = {
        {"unknown field", R"({"NoSuchField":1})"},
        {"field named twice", "{" + text + ":\"a\"," + text + ":\"b\"}"},
        {"field named twice, other case", "{" + text + ":\"a\"," + lowerText + ":\"b\"}"},
        {"ID and RowID both", "{\"ID\":1,\"RowID\":1," + text + ":\"a\"}"},
        {"ID as text", "{\"ID\":\"1\"," + text + ":\"a\"}"},
        {"ID as real", "{\"ID\":1.5," + text + ":\"a\"}"},
        {"ID beyond int64", "{\"ID\":18446744073709551615," + text + ":\"a\"}"},
        {"array value", "{" + text + ":[1,2]}"},
        {"nested array value", "{" + text + ":[[{\"a\":1}]]}"},
        {"object value", "{" + text + ":{\"a\":1}}"},
        {"invalid UTF-8", "{" + text + ":\"\xff\xfe\"}"},
    };
    // Values just past the uint64 and int64 limits, huge and fractional reals, and numbers written
    // as strings. These are skipped when the table has no numeric field.
    if (!number.empty()) {
        for (const char* v : {"18446744073709551616", "9223372036854775808", "-9223372036854775809", "1.5",
                              "1e300", "-1e300", "\"twelve\"", "\"1.5\"",
                              "\"99999999999999999999\"", "\"\""})
            kinds.push_back({std::string("number field given ") + v, "{" + number + ":" + v + "}"});
    }
    if (!narrow.empty()) {
        // 2^32, one below the int32 minimum, and one above the int32 maximum written as a real.
        for (const char* v : {"4294967296", "-2147483649", "2147483648.0"})
            kinds.push_back({std::string("32-bit field given ") + v, "{" + narrow + ":" + v + "}"});
    }
    if (!date.empty()) {
        // Besides numbers out of range, strings with month 13, February 30 and a five-digit year.
        for (const char* v : {"1e300", "-1e300", "3000000", "-700000", "1e19", "\"2024-13-01\"",
                              "\"10000-01-01\"", "\"2024-02-30\"", "\"not a date\""})
            kinds.push_back({std::string("date given ") + v, "{" + date + ":" + v + "}"});
    }
    return kinds;
}

// Bodies that are no record object at all.
const std::vector<Kind>& badBodies()
{
    // Built once on first use and shared by every table; the nesting body is 2000 brackets deep.
    static const std::vector<Kind> kinds = {
        {"empty body", ""},      {"cut short", "{\"a\":"}, {"array", "[]", false}, // an empty batch
        {"text", "\"text\""},    {"null", "null"},         {"trailing bytes", "{}x"},
        {"two objects", "{}{}"}, {"nesting", std::string(2000, '[') + std::string(2000, ']')},
    };
    return kinds;
}

// `{...}` with "RowID":1 put in front of its fields.
std::string withRowId(const std::string& object) { return "{\"RowID\":1," + object.substr(1); }

} // namespace

std::vector<MalformedRequest> malformedRequests(const TableDef& table)
{
    const std::string name(table.name);
    const std::string recordUri = "root/" + name, updateUri = recordUri + "/1", batchUri = recordUri + "/Batch";
    const std::string text = fieldWhere(table, [](FieldKind k) { return k == FieldKind::Text; });
    const std::string validRow = "\"POST\",{" + text + ":\"fuzz-valid\"}";
    // Counts the fields the table calls simple. SIMPLE rows below are given one less than that
    // many values, one more, or exactly that many.
    std::size_t simple = 0;
    for (const FieldDef& f : table.fields)
        simple += table.isSimple(f) ? 1 : 0;
    // A SIMPLE row's values: n texts, the first one replaced by `first`.
    auto values = [](std::size_t n, const std::string& first = "\"v\"") {
        // For n = 3 this gives ["v","v","v"]; with first set to [[1]], the first item becomes
        // [[1]].
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i)
            out += i ? ",\"v\"" : first;
        return out + "]";
    };

    std::vector<MalformedRequest> out;
    // Rows are spliced in after the option pair and the valid row, giving
    // {"T":["automaticTransactionPerRow",1,"POST",{...},<rows>]} for table T.
    auto batch = [&](const std::string& what, const std::string& rows) {
        // Committing every row: a server that writes before it has read the
        // whole batch keeps the valid row.
        out.push_back({"batch: " + what, "PUT", batchUri,
                       "{\"" + name + "\":[\"automaticTransactionPerRow\",1," + validRow + "," + rows + "]}"});
    };

    for (const Kind& k : badObjects(table)) {
        out.push_back({"add: " + k.what, "POST", recordUri, k.text});
        out.push_back({"update: " + k.what, "PUT", updateUri, k.text});
        batch("POST row, " + k.what, "\"POST\"," + k.text);
        // withRowId turns {"a":1} into {"RowID":1,"a":1}, so the PUT row carries a RowID and its
        // fault is the one in the object.
        batch("PUT row, " + k.what, "\"PUT\"," + withRowId(k.text));
    }
    for (const Kind& k : badBodies()) {
        out.push_back({"add: " + k.what, "POST", recordUri, k.text});
        out.push_back({"update: " + k.what, "PUT", updateUri, k.text});
        if (k.badBatch)
            out.push_back({"batch: " + k.what, "PUT", batchUri, k.text});
    }

    // Faults in a batch row itself: the value shape for each verb, SIMPLE value counts, RowID on
    // PUT, DELETE's ID, and the verb.
    const std::vector<Kind> rows = {
        {"nested array for a row object", "\"POST\",[[{" + text + ":\"a\"}]]"},
        {"array for a row object", "\"POST\",[]"},
        {"text for a row object", "\"POST\",\"x\""},
        {"null for a row object", "\"POST\",null"},
        {"SIMPLE with an object", "\"SIMPLE\",{" + text + ":\"a\"}"},
        {"SIMPLE with too few values", "\"SIMPLE\"," + values(simple - 1)},
        {"SIMPLE with too many values", "\"SIMPLE\"," + values(simple + 1)},
        {"SIMPLE with a nested array", "\"SIMPLE\"," + values(simple, "[[1]]")},
        {"PUT without RowID", "\"PUT\",{" + text + ":\"a\"}"},
        {"PUT with RowID 0", "\"PUT\",{\"RowID\":0," + text + ":\"a\"}"},
        {"PUT with an array", "\"PUT\",[1]"},
        {"DELETE with text", "\"DELETE\",\"1\""},
        {"DELETE with a real", "\"DELETE\",1.5"},
        {"DELETE beyond int64", "\"DELETE\",18446744073709551615"},
        {"DELETE with an object", "\"DELETE\",{\"ID\":1}"},
        {"unknown verb", "\"PATCH\",{}"},
        {"number for a verb", "1,{}"},
        {"object for a verb", "{\"POST\":{}},{}"},
        {"verb without a value", "\"POST\""},
        {"nulls", "null,null"},
    };
    for (const Kind& k : rows)
        batch(k.what, k.text);

    // Bad values for the option: past and at the uint64 limit, negative, text, real, null and
    // array, each followed by the valid row.
    for (const char* v : {"18446744073709551616", "18446744073709551615", "-1", "\"10\"", "1.5", "null", "[1]"})
        out.push_back({std::string("batch: automaticTransactionPerRow ") + v, "PUT", batchUri,
                       "{\"" + name + "\":[\"automaticTransactionPerRow\"," + v + "," + validRow + "]}"});
    out.push_back({"batch: automaticTransactionPerRow without a value", "PUT", batchUri,
                   "{\"" + name + "\":[\"automaticTransactionPerRow\"]}"});
    // Faults in the outer batch object: a wrong or extra table name, rows that are not an array,
    // and bodies that are not an object of one table.
    for (const Kind& k : std::vector<Kind>{
             {"another table's name", "{\"NoSuchTable\":[" + validRow + "]}"},
             {"two tables", "{\"" + name + "\":[" + validRow + "],\"Other\":[]}"},
             {"object of rows", "{\"" + name + "\":{}}"},
             {"text of rows", "{\"" + name + "\":\"x\"}"},
             {"number", "5"},
             {"empty object", "{}"},
         })
        out.push_back({"batch: " + k.what, "PUT", batchUri, k.text});
    return out;
}

} // namespace kantira::test
