// The REST/JSON client of the register server: time synchronisation,
// session authentication, signed record operations, list queries and
// batches. Synchronous; one instance per thread. A call that can fail
// returns a RegisterResult whose error says why (not reached, certificate
// refused, the status and errorText of a refusal, nothing found); nothing
// here throws.
#pragma once

#include "client/model/client_timeouts.h"
#include "client/model/recs_ls.h"
#include "client/model/register_batch.h"
#include "client/model/register_error.h"
#include "client/model/register_model.h"
#include "client/model/register_record.h"
#include "common/table_result.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

namespace kantira {

class TableStreamParser;

// How the server is reached: plain HTTP, or HTTPS with the server's
// certificate checked against `caCertificate` (a PEM file; empty: the
// system's trusted authorities).
struct ClientTransport {
    bool https = false;
    QString caCertificate;
};

class RegisterClient {
public:
    RegisterClient(const QString& host, const QString& port, const RegisterModel& model,
                   ClientTimeouts timeouts = ClientTimeouts::standard(),
                   const ClientTransport& transport = {});
    // Closes the session, if one is open.
    ~RegisterClient();
    RegisterClient(const RegisterClient&) = delete;
    RegisterClient& operator=(const RegisterClient&) = delete;

    const RegisterModel& model() const { return m_model; }
    const ClientTimeouts& timeouts() const { return m_timeouts; }
    QString host() const { return m_host; }
    QString port() const { return m_port; }

    // Asks the server for its time; fails when it did not answer. Keeps the offset
    // between the server's clock and ours for stamping Created/Modified.
    RegisterResult<void> ServerTimestampSynchronize();
    // Server time minus our UTC time in days; 0 until synchronised.
    double serverTimeOffset() const { return m_timeOffset; }
    // Our clock plus the offset, packed: what Created/Modified are stamped with.
    quint64 serverNowPacked() const;

    // Opens a session for the account, replacing any open one. `password`
    // is the plain password; SetUserHashed takes its PasswordHashHexa. A
    // session the server has let expire is reopened on the next request.
    RegisterResult<void> SetUser(const QString& user, const QString& password);
    RegisterResult<void> SetUserHashed(const QString& user, const QString& passwordHashHexa);
    bool hasSession() const { return m_sessionId != 0; }
    quint32 sessionId() const { return m_sessionId; }
    // Ends the session on the server (if any) and forgets it.
    void SessionClose();

    // One record by ID, or the first matching a where-text whose `?` are
    // bound to `params`. Fails (NotFound, the record's ID 0) when not found.
    RegisterResult<void> Retrieve(qint64 id, RegisterRecord& record);
    RegisterResult<void> Retrieve(const QString& where, const QVariantList& params, RegisterRecord& record);

    // All records matching a where-text (empty: all), in server order; a
    // failure is not an empty list.
    template <class R>
    RegisterResult<std::vector<R>> RetrieveList(const QString& where, const QVariantList& params = {})
    {
        std::vector<R> out;
        R proto;
        const RegisterResult<TableResult> t = ExecuteList(RegisterModel::selectStatement(
            proto.table(), RegisterModel::allColumns(proto.table()), inlinedWhere(where, params)));
        if (!t)
            return Unexpected{t.error()};
        out.reserve(std::size_t(t->rowCount()));
        for (int row = 1; row <= t->rowCount(); ++row) {
            R r;
            r.fromTableRow(*t, row);
            out.push_back(std::move(r));
        }
        return out;
    }

    // Adds the record and gives it its new ID.
    RegisterResult<qint64> Add(RegisterRecord& record);
    // All simple fields except Created, or only `fields` (plus Modified).
    RegisterResult<void> Update(RegisterRecord& record, const QStringList& fields = {});
    RegisterResult<void> Delete(std::string_view table, qint64 id);

    // A SELECT; fails when no table came back. The answer is read into
    // the table as it arrives. `progress` (when given) sees the read so far
    // after each piece and stops it by answering false.
    RegisterResult<TableResult> ExecuteList(const QString& sql,
                                            const std::function<bool(const TableStreamParser&)>& progress = {});
    // A data-changing statement.
    RegisterResult<void> Execute(const QString& sql);

    RegisterBatch BatchStart(std::string_view table, int automaticTransactionPerRow) const;
    // Succeeds when the server took the batch; `results` gets its per-row answer
    // (new IDs for adds, status codes for the others), empty when all were OK.
    RegisterResult<void> BatchSend(const RegisterBatch& batch, std::vector<qint64>* results = nullptr);

    // Many-to-many links between a case and its drugs (RecsLS rows).
    RegisterResult<qint64> ManyAdd(qint64 source, qint64 dest, RecsLS& link);
    RegisterResult<std::vector<RecsLS>> FillMany(qint64 source);
    // IDs of the drugs linked to `source` whose link rows match `destWhere`.
    RegisterResult<std::vector<qint64>> DestGetJoined(qint64 source, const QString& destWhere);

    // Turns each `?` of a where-text (outside quoted literals) into an
    // inline parameter of the next value: texts quoted with inner quotes
    // doubled, numbers as digits, a null QVariant as null, dates as ISO text.
    static QString inlinedWhere(const QString& where, const QVariantList& params);
    static QString inlineValue(const QVariant& value);

    // A client of its own connection in the same session, for one other
    // thread (a list read in the background). It never closes the session
    // it was given; when that one has expired it opens and closes its own.
    std::unique_ptr<RegisterClient> connectionCopy() const;
    // From any thread: cuts the request under way short (it then fails).
    void abort();

    // HTTP status of the last exchange, 0 when the server was not reached:
    // for checks of requests a caller does not see (a session closed at the
    // end of a start-up). Callers decide on the result of their own call.
    int lastStatus() const { return m_lastStatus; }

private:
    struct Reply {
        int status = 0;
        std::string body;
        std::string location;
        // Why the server was not reached, when status is 0.
        RegisterError::Reason transport = RegisterError::Reason::Unreachable;
    };
    // What a failed reply tells: not reached, certificate, or the status
    // with the errorText of the body.
    static RegisterError replyFailure(const Reply& reply);
    // Takes the body of a 200 answer piece by piece instead of Reply::body;
    // false stops the exchange.
    using BodySink = std::function<bool(const char* data, std::size_t size)>;
    // One exchange; a transport failure gives status 0.
    Reply send(const std::string& method, const std::string& uri, const std::string& body, bool sign,
               const BodySink& sink = {});
    // A signed request refused with 403 while a session is open is taken for
    // an expired session: the session is opened again for the same account
    // and the request repeated, once.
    Reply request(const std::string& method, const std::string& uri, const std::string& body,
                  bool sign, const BodySink& sink = {});
    RegisterResult<void> authenticate(const QString& user, const std::string& passwordHash);

    const RegisterModel& m_model;
    QString m_host;
    QString m_port;
    ClientTimeouts m_timeouts;
    ClientTransport m_transport;
    std::unique_ptr<httplib::Client> m_http;
    double m_timeOffset = 0;
    quint32 m_sessionId = 0;
    quint32 m_sessionKey = 0;
    std::string m_sessionUser;
    std::string m_sessionHash; // in memory only, to reopen an expired session
    bool m_ownsSession = true; // false in a connection copy until it opens its own
    int m_lastStatus = 0;
};

} // namespace kantira
