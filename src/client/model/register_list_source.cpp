/*
 * Answers list queries either at once on the caller's thread or as a background read. ExecuteList
 * uses the client the provider gives now. backgroundList gives a RegisterListRead its own
 * connection copy, which streams rows, counts them, hands over an early first piece and can be
 * cancelled. Both paths report failure only as the text of RegisterError::cause().
 */
#include "client/model/register_list_source.h"

#include "client/model/register_client.h"
#include "common/table_stream_parser.h"

#include <atomic>

namespace kantira {

namespace {

// ListAnswer carries errors as text, so a failure is reduced to its cause() line here.
query::ListAnswer listAnswerOf(RegisterResult<TableResult>&& result)
{
    if (!result)
        return Unexpected{result.error().cause()};
    return std::move(*result);
}

// A copy of the client's connection and session: the worker thread never
// touches the client the user-interface thread goes on using.
class RegisterListRead : public query::BackgroundListRead {
public:
    RegisterListRead(std::unique_ptr<RegisterClient> client, QString sql)
        : m_client(std::move(client)), m_sql(std::move(sql))
    {
    }

    query::ListAnswer run(const std::function<void(TableResult)>& firstPiece) override
    {
        if (m_cancelled)
            return cancelled();
        // With no callback there is nothing to deliver, so the piece counts as already given and
        // firstRows is never called.
        bool pieceGiven = !firstPiece;
        query::ListAnswer table = listAnswerOf(m_client->ExecuteList(m_sql, [&](const TableStreamParser& read) {
            m_rows = read.rowsRead();
            if (!pieceGiven) {
                if (std::optional<TableResult> piece = read.firstRows(kFirstPieceRows)) {
                    pieceGiven = true;
                    firstPiece(std::move(*piece));
                }
            }
            // The callback turns false once cancel() has set the flag. The flag and m_rows are
            // atomic because cancel() and rowsRead() may run while run() is working.
            return !m_cancelled;
        }));
        // A session the copy had to open itself is closed here, on the
        // worker thread, not by whoever drops the read last.
        m_client->SessionClose();
        // A cancelled read reports Cancelled even if the whole table arrived.
        if (m_cancelled)
            return cancelled();
        return table;
    }

    void cancel() override
    {
        m_cancelled = true;
        m_client->abort();
    }

    int rowsRead() const override { return m_rows; }

private:
    static query::ListAnswer cancelled() { return Unexpected{RegisterError{RegisterError::Reason::Cancelled}.cause()}; }

    std::unique_ptr<RegisterClient> m_client;
    QString m_sql;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_rows{0};
};

} // namespace

query::ListAnswer RegisterListSource::ExecuteList(const QString& sql)
{
    RegisterClient* client = m_client ? m_client() : nullptr;
    if (!client)
        return Unexpected{RegisterError{RegisterError::Reason::NotSent}.cause()};
    return listAnswerOf(client->ExecuteList(sql));
}

std::unique_ptr<query::BackgroundListRead> RegisterListSource::backgroundList(const QString& sql)
{
    RegisterClient* client = m_reads == Reads::Background && m_client ? m_client() : nullptr;
    if (!client)
        return nullptr;
    return std::make_unique<RegisterListRead>(client->connectionCopy(), sql);
}

} // namespace kantira
