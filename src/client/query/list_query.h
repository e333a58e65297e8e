// The patient list's queries: the list of the reporting year narrowed by a
// filter, and the search for the first case matching typed text. The list
// page and the reports build their texts here, so both send the same SQL.
#pragma once

#include "common/result.h"
#include "common/table_result.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kantira::query {

// A list's table, or why none came: one line for the user (the server's
// own text of a refusal, or what went wrong on the way).
using ListAnswer = Result<TableResult, QString>;

// One list query read on a worker thread, so that the thread that asked
// goes on meanwhile.
class BackgroundListRead {
public:
    virtual ~BackgroundListRead() = default;
    // Rows the first piece of an answer holds.
    static constexpr int kFirstPieceRows = 200;

    // On the worker thread: the answer's table; its cause when no table
    // came back or the read was cancelled. `firstPiece` (when given) gets, once
    // and on the worker thread, a copy of the field names and the first
    // kFirstPieceRows rows as soon as they are read, where the answer's
    // form gives them before its end.
    virtual ListAnswer run(const std::function<void(TableResult)>& firstPiece) = 0;
    // From any thread: run() stops as soon as it can and answers a failure.
    virtual void cancel() = 0;
    // Rows read so far; from any thread.
    virtual int rowsRead() const = 0;
};

// Runs a list query on the register server: the answer's table, or nullopt
// when no table came back (server error, lost connection).
class ListQuerySource {
public:
    virtual ~ListQuerySource() = default;
    virtual ListAnswer ExecuteList(const QString& sql) = 0;
    // The query made ready to run on another thread; nullptr when this
    // source reads only through ExecuteList, on the caller's thread.
    virtual std::unique_ptr<BackgroundListRead> backgroundList(const QString& /*sql*/) { return nullptr; }
};

// The select text of the list, up to and including the joins, with two
// blanks before FROM and one at the end.
QString ListSelectText();

// The list's ordering text, " ORDER BY r.id ASC".
QString ListOrder();

// The list query: select text, the year's condition ("Все года" adds none),
// the condition of filter item `filterIndex` (0 and -1 add none), `order`.
QString ListQuery(const QString& year, int filterIndex, const QString& order);

// The list query narrowed to one case: what the list would show of case
// `id` under this year and filter, no row when it would not show it.
QString ListRowQuery(const QString& year, int filterIndex, qint64 id);

// The search for the first case whose names (or, when `text` holds a digit
// 0-9, SNILS) begin with the words of `text`, within the year; no filter and
// no order. Empty when `text` is blank up to code 32: nothing to search.
QString SearchQuery(const QString& text, const QString& year);

} // namespace kantira::query
