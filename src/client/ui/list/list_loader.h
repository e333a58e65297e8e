// ListLoader: reads the patient list on a thread of its own.
#pragma once

#include "client/query/list_query.h"
#include "common/table_result.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kantira::query {
class BackgroundListRead;
}

namespace kantira::ui {

// One load counts at a time: a newer load cancels the one under way, and
// only the newest load's rows and end reach the callbacks, on the thread
// that owns the loader.
class ListLoader : public QObject {
public:
    using PieceHandler = std::function<void(TableResult piece)>;
    using EndHandler = std::function<void(query::ListAnswer table)>;

    ListLoader(PieceHandler onFirstPiece, EndHandler onEnd, QObject* parent = nullptr);
    ~ListLoader() override;

    // With `wantPiece`, the first rows arrive by the piece handler while the
    // rest is read.
    void start(std::unique_ptr<query::BackgroundListRead> read, bool wantPiece);
    void cancel();
    bool isLoading() const { return m_loading; }
    // Rows read so far by the load under way.
    int rowsRead() const;
    // Blocks until the load under way has ended and its end is delivered.
    void wait();

private:
    struct Worker {
        quint64 generation = 0;
        std::shared_ptr<query::BackgroundListRead> read;
        std::thread thread;
    };
    void ended(quint64 generation, query::ListAnswer table);
    void firstPiece(quint64 generation, TableResult piece);
    // Joins the thread of load `generation`, which has ended.
    void join(quint64 generation);

    PieceHandler m_onFirstPiece;
    EndHandler m_onEnd;
    // The current load is m_generation; older ones are cancelled and only
    // wait to be joined.
    std::vector<Worker> m_workers;
    quint64 m_generation = 0;
    bool m_loading = false;
};

} // namespace kantira::ui
