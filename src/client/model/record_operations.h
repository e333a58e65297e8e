// Record operations shared by the list and editor pages: opening the record
// under a list row and loading one column's values into a string list.
#pragma once

#include "client/model/conversion_error.h"
#include "client/model/register_client.h"
#include "common/table_result.h"

#include <QStringList>

namespace kantira {

// The ID text in row `row` (1-based) of the "id" column of `table`, as a
// 64-bit integer. Throws ConversionError for a row outside the result, a
// result without an "id" column, no result at all, or a non-numeric cell.
qint64 listRowId(const TableResult* table, int row);

// The record under row `row` of a list result, read fresh from the server;
// its ID is 0 when the server has no such record. Throws as listRowId.
template <class R>
R GetCurrent(RegisterClient& client, const TableResult* table, int row)
{
    R record;
    // Not found or not read, the record stays cleared (ID 0).
    static_cast<void>(client.Retrieve(listRowId(table, row), record));
    return record;
}

// Fills `list` with the non-empty values of one field of `table`, in server
// order; with `distinct`, trimmed and each once. `where` may be empty. The
// list stays empty when the select fails.
void ColumnValuesToList(RegisterClient& client, std::string_view table, QStringList& list,
                        const QString& field, const QString& where, bool distinct);

} // namespace kantira
