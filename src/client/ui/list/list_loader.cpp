/*
 * Runs each list read on its own std::thread. The first piece and the final answer come back as
 * queued calls, tagged with the generation the load started under. start and cancel raise
 * m_generation, so firstPiece and ended drop the results of any superseded load; ended still joins
 * and erases that load's worker. wait lets the owner block on the current load and have its end
 * delivered at once.
 */
#include "client/ui/list/list_loader.h"

#include "client/query/list_query.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace kantira::ui {

ListLoader::ListLoader(PieceHandler onFirstPiece, EndHandler onEnd, QObject* parent)
    : QObject(parent), m_onFirstPiece(std::move(onFirstPiece)), m_onEnd(std::move(onEnd))
{
}

ListLoader::~ListLoader()
{
    // Every read is told to stop before any join, so the threads wind down together rather than
    // one after another.
    for (Worker& w : m_workers)
        w.read->cancel();
    for (Worker& w : m_workers)
        if (w.thread.joinable())
            w.thread.join();
}

void ListLoader::start(std::unique_ptr<query::BackgroundListRead> read, bool wantPiece)
{
    cancel();
    // Together with cancel's own increment the number can jump by two; only equality with the
    // current value matters.
    const quint64 generation = ++m_generation;
    m_loading = true;
    Worker w;
    w.generation = generation;
    w.read = std::move(read);
    w.thread = std::thread([this, generation, wantPiece, read = w.read] {
        std::function<void(TableResult)> piece;
        if (wantPiece) {
            piece = [this, generation](TableResult rows) {
                // The rows sit behind a shared pointer because the queued lambda must be copyable;
                // the slot then moves them out once.
                auto shared = std::make_shared<TableResult>(std::move(rows));
                QMetaObject::invokeMethod(
                    this, [this, generation, shared] { firstPiece(generation, std::move(*shared)); },
                    Qt::QueuedConnection);
            };
        }
        auto table = std::make_shared<query::ListAnswer>(read->run(piece));
        // Delivered on the loader's thread; the loader joins this thread
        // before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this, generation, table] { ended(generation, std::move(*table)); }, Qt::QueuedConnection);
    });
    m_workers.push_back(std::move(w));
}

void ListLoader::cancel()
{
    if (!m_loading)
        return;
    m_loading = false;
    ++m_generation;
    for (Worker& w : m_workers)
        w.read->cancel();
}

int ListLoader::rowsRead() const
{
    // Only the last worker can be the current load, and an older one counts as zero rows.
    if (!m_loading || m_workers.empty() || m_workers.back().generation != m_generation)
        return 0;
    return m_workers.back().read->rowsRead();
}

void ListLoader::wait()
{
    if (!m_loading || m_workers.empty())
        return;
    // The last worker is the current load, because start appends it after cancelling the rest.
    m_workers.back().thread.join();
    // The thread's last act was to post its table to this loader.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ListLoader::join(quint64 generation)
{
    const auto w = std::find_if(m_workers.begin(), m_workers.end(),
                                [generation](const Worker& worker) { return worker.generation == generation; });
    if (w == m_workers.end())
        return;
    if (w->thread.joinable()) // wait may have joined it
        w->thread.join();
    m_workers.erase(w);
}

void ListLoader::ended(quint64 generation, query::ListAnswer table)
{
    join(generation);
    // The worker is joined even for a superseded load, so cancelled threads do not pile up in
    // m_workers.
    if (generation != m_generation || !m_loading)
        return; // superseded
    m_loading = false;
    m_onEnd(std::move(table));
}

void ListLoader::firstPiece(quint64 generation, TableResult piece)
{
    if (generation == m_generation && m_loading)
        m_onFirstPiece(std::move(piece));
}

} // namespace kantira::ui
