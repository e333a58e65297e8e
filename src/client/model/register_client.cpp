/*
 * Speaks to the register server over one httplib client. Each public call builds a URI under the
 * model's root and goes through request(), which goes through send(). While a session is open,
 * send() signs the URI with the session ID, the session key and a clock nonce. It gathers the
 * status, body and Location, or a transport reason when the server was not reached. request()
 * handles a 403 by reopening the session once and repeating the call. replyFailure turns bad
 * replies into RegisterError. The session fields set by authenticate and cleared by SessionClose
 * are shared state, as is the time offset that stamps Created and Modified. List answers are
 * parsed as they stream in.
 */
#include "register_client.h"

#include "common/date_value.h"
#include "common/packed_time.h"
#include "client/query/inline_parameter.h"
#include "common/protocol_crypto.h"
#include "common/table_stream_parser.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDate>
#include <QDateTime>

#include <chrono>
#include <cmath>
#include <csignal>
#include <mutex>

namespace kantira {

namespace proto = kantira::protocol;

namespace {

std::string utf8(const QString& s)
{
    // QString::toStdString yields UTF-8, which the URIs, bodies and hashes here rely on.
    return s.toStdString();
}

std::string tableName(const TableDef& t)
{
    return std::string(t.name);
}

// The nonce of a signed request: the monotonic clock in 256 ms steps.
quint32 currentNonce()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The nonce advances once every 256 ms, and the result is cut to 32 bits. For example, 1000 ms
    // gives 3 and 1024 ms gives 4.
    return quint32(quint64(ms) / 256);
}

using Reason = RegisterError::Reason;

// What the HTTP library's error says about a server not reached.
Reason transportReason(httplib::Error error)
{
    // Success also falls to the default case. That is harmless, because Reply::transport is read
    // only when the status is 0.
    switch (error) {
    case httplib::Error::Read:
    case httplib::Error::Write:
    case httplib::Error::Compression:
        return Reason::ConnectionLost;
    case httplib::Error::Canceled:
        return Reason::Cancelled;
    case httplib::Error::SSLServerVerification:
        // Not signed by the CA file or a trusted authority, or not for this host.
        return Reason::CertificateRefused;
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
        return Reason::TlsFailed;
    default:
        return Reason::Unreachable;
    }
}

bool succeeded(int status)
{
    // Any 2xx status counts, so a 201 or 204 from an add, update or delete is success.
    return status >= 200 && status <= 299;
}

// `setter` is one of the client's (seconds, microseconds) timeout setters. For example, 2500 ms
// becomes 2 s and 500000 µs.
void setTimeout(httplib::Client& c, void (httplib::Client::*setter)(time_t, time_t), int ms)
{
    (c.*setter)(time_t(ms / 1000), time_t((ms % 1000) * 1000));
}

} // namespace

RegisterClient::RegisterClient(const QString& host, const QString& port, const RegisterModel& model,
                               ClientTimeouts timeouts, const ClientTransport& transport)
    : m_model(model), m_host(host), m_port(port), m_timeouts(timeouts), m_transport(transport)
{
    // The HTTP library writes to its sockets without MSG_NOSIGNAL: a server
    // that drops the connection mid-request would otherwise end the whole
    // program with SIGPIPE instead of failing that one request.
    static std::once_flag sigpipeIgnored;
    // Ignoring SIGPIPE affects the whole process, so call_once sets it up only once, however many
    // clients are built.
    std::call_once(sigpipeIgnored, [] { std::signal(SIGPIPE, SIG_IGN); });
    bool ok = false;
    const int portNumber = port.toInt(&ok);
    // Unreadable, zero or out-of-range port text gives port 0 instead of failing construction. For
    // example, "70000" gives 0.
    const int validPort = ok && portNumber > 0 && portNumber < 65536 ? portNumber : 0;
    if (transport.https) {
        const std::string h = utf8(host);
        const std::string authority = h.find(':') != std::string::npos ? '[' + h + ']' : h;
        m_http = std::make_unique<httplib::Client>("https://" + authority + ':' + std::to_string(validPort));
        m_http->enable_server_certificate_verification(true);
        // With an empty path the library's default trust store is used.
        if (!transport.caCertificate.isEmpty())
            m_http->set_ca_cert_path(utf8(transport.caCertificate).c_str());
    } else {
        m_http = std::make_unique<httplib::Client>(utf8(host), validPort);
    }
    setTimeout(*m_http, &httplib::Client::set_connection_timeout, timeouts.connectMs);
    setTimeout(*m_http, &httplib::Client::set_write_timeout, timeouts.sendMs);
    setTimeout(*m_http, &httplib::Client::set_read_timeout, timeouts.receiveMs);
    m_http->set_keep_alive(true);
    // Each request goes out in two writes (head, body); without this the
    // second waits for the server's delayed acknowledgement.
    m_http->set_tcp_nodelay(true);
    // Large list answers come gzip-coded when we ask: on an office link the
    // transfer, not the query, is the wait.
    m_http->set_decompress(true);
}

RegisterClient::~RegisterClient()
{
    // For an owned session this sends the logout request; a connection copy only forgets the
    // session.
    SessionClose();
}

std::unique_ptr<RegisterClient> RegisterClient::connectionCopy() const
{
    // The copy builds its own httplib client from the same settings, then takes over the clock
    // offset and session credentials.
    auto copy = std::make_unique<RegisterClient>(m_host, m_port, m_model, m_timeouts, m_transport);
    copy->m_timeOffset = m_timeOffset;
    copy->m_sessionId = m_sessionId;
    copy->m_sessionKey = m_sessionKey;
    copy->m_sessionUser = m_sessionUser;
    copy->m_sessionHash = m_sessionHash;
    // Destroying the copy therefore leaves the original's session open. If the copy later
    // reauthenticates, authenticate makes it the owner of its new session.
    copy->m_ownsSession = false;
    return copy;
}

void RegisterClient::abort()
{
    // Closes the socket from another thread. The pending send then fails and its reply keeps
    // status 0.
    m_http->stop();
}

RegisterClient::Reply RegisterClient::request(const std::string& method, const std::string& uri,
                                              const std::string& body, bool sign, const BodySink& sink)
{
    Reply reply = send(method, uri, body, sign, sink);
    // User and hash are copied first because authenticate starts with SessionClose, which clears
    // the members. If reopening fails, the 403 reply is returned and no session stays open.
    if (sign && reply.status == 403 && m_sessionId != 0) {
        const std::string user = m_sessionUser;
        const std::string hash = m_sessionHash;
        if (authenticate(QString::fromStdString(user), hash).ok())
            reply = send(method, uri, body, true, sink);
    }
    return reply;
}

RegisterClient::Reply RegisterClient::send(const std::string& method, const std::string& uri,
                                           const std::string& body, bool sign, const BodySink& sink)
{
    Reply reply;
    std::string target = uri;
    // Without a session the URI goes out unsigned, even when `sign` is set.
    if (sign && m_sessionId != 0)
        target = proto::signUri(uri, m_sessionId, m_sessionKey, currentNonce());
    httplib::Request req;
    req.method = method;
    req.path = "/" + target;
    req.body = body;
    req.set_header("Content-Type", "application/json; charset=UTF-8");
    req.set_header("Accept-Encoding", "gzip");
    if (sink) {
        // A 200 answer goes to the sink as it arrives; any other is kept.
        int status = 0;
        // The status from the head decides what happens to each body piece. A 200 streams to the
        // sink, while anything else is buffered so replyFailure can read its errorText.
        req.response_handler = [&status](const httplib::Response& head) {
            status = head.status;
            return true;
        };
        req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
            if (status == 200)
                return sink(data, size);
            reply.body.append(data, size);
            return true;
        };
    }
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    try {
        // A false return means transport failure: status stays 0 and `error` holds the reason.
        if (m_http->send(req, res, error)) {
            reply.status = res.status;
            if (!sink)
                reply.body = std::move(res.body);
            reply.location = res.get_header_value("Location");
        }
    } catch (const std::exception&) {
        reply.status = 0; // transport trouble reads as "not reached"
    }
    reply.transport = transportReason(error);
    // Every exchange updates this, including those inside authenticate, SessionClose and the 403
    // retry.
    m_lastStatus = reply.status;
    return reply;
}

RegisterError RegisterClient::replyFailure(const Reply& reply)
{
    RegisterError e;
    e.status = reply.status;
    // Status 0 means no server answer, so only the transport reason applies.
    if (reply.status == 0) {
        e.reason = reply.transport;
        return e;
    }
    // Only 404 maps to NotFound. Every other status, including a 2xx that the caller did not
    // accept, counts as Refused.
    e.reason = reply.status == 404 ? Reason::NotFound : Reason::Refused;
    // Parsed without exceptions. A non-JSON body gives a discarded value and leaves serverText
    // empty.
    const auto body = nlohmann::json::parse(reply.body, nullptr, false);
    if (body.is_object() && body.contains("errorText") && body["errorText"].is_string())
        e.serverText = QString::fromStdString(body["errorText"].get<std::string>()).trimmed();
    return e;
}

RegisterResult<void> RegisterClient::ServerTimestampSynchronize()
{
    const Reply r = request("GET", std::string(m_model.root()) + "/Timestamp", {}, false);
    if (r.status != 200)
        return Unexpected{replyFailure(r)};
    std::string digits = r.body;
    // Trailing newline, carriage return and space are removed before the digits are read as an
    // unsigned integer.
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r' || digits.back() == ' '))
        digits.pop_back();
    bool ok = false;
    const quint64 packed = QString::fromStdString(digits).toULongLong(&ok);
    // Any answer means the server is there; an unreadable time leaves our clock as it is.
    double offset = 1e-6;
    if (ok && packed != 0) {
        const double serverNow = packedTimeToDateValue(packed);
        if (serverNow != 0)
            offset = serverNow - nowUtcDateValue();
    }
    // An exact zero difference would look unsynchronised, so it is replaced as well.
    m_timeOffset = offset == 0 ? 1e-6 : offset;
    return {};
}

quint64 RegisterClient::serverNowPacked() const
{
    // Our UTC clock in date-value days, moved by the server offset, then packed.
    return dateValueToPackedTime(nowUtcDateValue() + m_timeOffset);
}

RegisterResult<void> RegisterClient::SetUser(const QString& user, const QString& password)
{
    // The plain password is hashed here; SetUserHashed passes an already-hashed text straight on.
    return authenticate(user, proto::passwordHashHexa(utf8(password)));
}

RegisterResult<void> RegisterClient::SetUserHashed(const QString& user, const QString& passwordHashHexa)
{
    return authenticate(user, utf8(passwordHashHexa));
}

RegisterResult<void> RegisterClient::authenticate(const QString& user, const std::string& passwordHash)
{
    // Any open session is closed first, so a failed login leaves no session open.
    SessionClose();
    const std::string name = utf8(user);
    const std::string authUri = std::string(m_model.root()) + "/Auth?UserName=" + proto::urlEncode(name);
    // The first request has only UserName, and the server answers with its nonce in "result". No
    // session exists yet, so it goes unsigned.
    const Reply first = send("GET", authUri, {}, false);
    if (first.status != 200)
        return Unexpected{replyFailure(first)};
    const auto nonceJson = nlohmann::json::parse(first.body, nullptr, false);
    if (!nonceJson.is_object() || !nonceJson.contains("result") || !nonceJson["result"].is_string())
        return failureOf(Reason::Unreadable, first.status);
    const std::string serverNonce = nonceJson["result"].get<std::string>();
    const std::string clientNonce = proto::randomHex(32);
    const std::string challenge =
        proto::authChallenge(m_model.root(), serverNonce, clientNonce, name, passwordHash);
    // The second request adds the challenge computed from the root, both nonces, the name and the
    // hash, plus the client nonce.
    const Reply second = send("GET",
                                 authUri + "&Password=" + proto::urlEncode(challenge) +
                                     "&ClientNonce=" + proto::urlEncode(clientNonce),
                                 {}, false);
    if (second.status != 200)
        return Unexpected{replyFailure(second)};
    const auto session = nlohmann::json::parse(second.body, nullptr, false);
    if (!session.is_object() || !session.contains("result") || !session["result"].is_string())
        return failureOf(Reason::Unreadable, second.status);
    const std::string result = session["result"].get<std::string>();
    // The result must read "<id>+...". For example, "1234+abc" gives ID 1234, and an empty or zero
    // ID is Unreadable.
    const auto plus = result.find('+');
    if (plus == std::string::npos || plus == 0)
        return failureOf(Reason::Unreadable, second.status);
    bool ok = false;
    const quint32 id = QString::fromStdString(result.substr(0, plus)).toUInt(&ok);
    if (!ok || id == 0)
        return failureOf(Reason::Unreadable, second.status);
    m_sessionId = id;
    // The key derives from the whole result text and the hash. The hash is kept for request()'s
    // reauthentication.
    m_sessionKey = proto::sessionKey(result, passwordHash);
    m_sessionUser = name;
    m_sessionHash = passwordHash;
    m_ownsSession = true;
    return {};
}

void RegisterClient::SessionClose()
{
    if (m_sessionId == 0)
        return;
    // A connection copy leaves the session it was given to its owner.
    if (m_ownsSession)
        send("GET",
             std::string(m_model.root()) + "/Auth?UserName=" + proto::urlEncode(m_sessionUser) +
                 "&Session=" + std::to_string(m_sessionId),
             {}, true);
    m_sessionId = 0;
    m_sessionKey = 0;
    m_sessionUser.clear();
    m_sessionHash.clear();
}

RegisterResult<void> RegisterClient::Retrieve(qint64 id, RegisterRecord& record)
{
    const qint64 wanted = id;
    // Clearing comes first, so every failure path leaves a cleared record.
    record.clear();
    // A non-positive ID is refused locally with NotSent, and nothing is sent.
    if (wanted <= 0)
        return failureOf(Reason::NotSent);
    const Reply r = request(
        "GET", std::string(m_model.root()) + "/" + tableName(record.table()) + "/" + std::to_string(wanted),
        {}, true);
    if (r.status != 200)
        return Unexpected{replyFailure(r)};
    const auto obj = nlohmann::json::parse(r.body, nullptr, false);
    if (!obj.is_object() || !record.fromJson(obj)) {
        record.clear();
        return failureOf(Reason::Unreadable, r.status);
    }
    // When the answer carries no ID, the record takes the requested one.
    if (record.id() == 0)
        record.setId(wanted);
    return {};
}

RegisterResult<void> RegisterClient::Retrieve(const QString& where, const QVariantList& params,
                                              RegisterRecord& record)
{
    record.clear();
    // `?` marks are bound by inlinedWhere, and LIMIT 1 keeps the answer to one row.
    const RegisterResult<TableResult> t = ExecuteList(
        RegisterModel::selectStatement(record.table(), RegisterModel::allColumns(record.table()),
                                       inlinedWhere(where, params)) +
        QStringLiteral(" LIMIT 1"));
    if (!t)
        return Unexpected{t.error()};
    // A 200 with no rows is NotFound. Table rows are numbered from 1 here, as in RetrieveList.
    if (t->rowCount() < 1)
        return failureOf(Reason::NotFound, 200);
    record.fromTableRow(*t, 1);
    // A row whose ID reads as 0 also counts as not found.
    if (record.id() == 0)
        return failureOf(Reason::NotFound, 200);
    return {};
}

RegisterResult<qint64> RegisterClient::Add(RegisterRecord& record)
{
    // The record and the body get the same stamp, so the local record matches what was sent.
    auto body = record.toJson();
    const quint64 stamp = serverNowPacked();
    if (record.hasField("Created")) {
        record.setPackedTime("Created", stamp);
        body["Created"] = stamp;
    }
    if (record.hasField("Modified")) {
        record.setPackedTime("Modified", stamp);
        body["Modified"] = stamp;
    }
    const Reply r = request("POST", std::string(m_model.root()) + "/" + tableName(record.table()),
                            body.dump(), true);
    if (!succeeded(r.status))
        return Unexpected{replyFailure(r)};
    // Location: "<Table>/<new ID>"
    const auto slash = r.location.rfind('/');
    const std::string tail = slash == std::string::npos ? r.location : r.location.substr(slash + 1);
    bool ok = false;
    const qint64 id = QString::fromStdString(tail).toLongLong(&ok);
    if (!ok || id <= 0)
        return failureOf(Reason::Unreadable, r.status);
    record.setId(id);
    return id;
}

RegisterResult<void> RegisterClient::Update(RegisterRecord& record, const QStringList& fields)
{
    // Only a record that already has an ID can be updated.
    if (record.id() <= 0)
        return failureOf(Reason::NotSent);
    std::vector<std::string> only;
    for (const QString& f : fields)
        only.push_back(utf8(f));
    // Modified is stamped on the record before toJson, so the body carries the new value. It joins
    // the field list only when that list is restricted.
    const bool stampModified = record.hasField("Modified");
    if (stampModified)
        record.setPackedTime("Modified", serverNowPacked());
    if (!only.empty() && stampModified)
        only.push_back("Modified");
    auto body = record.toJson(only);
    body.erase("Created"); // set once, on add
    const Reply r = request("PUT",
                            std::string(m_model.root()) + "/" + tableName(record.table()) + "/" +
                                std::to_string(record.id()),
                            body.dump(), true);
    if (!succeeded(r.status))
        return Unexpected{replyFailure(r)};
    return {};
}

RegisterResult<void> RegisterClient::Delete(std::string_view table, qint64 id)
{
    // A table name the model does not know is refused locally.
    const TableDef* t = m_model.table(table);
    if (!t || id <= 0)
        return failureOf(Reason::NotSent);
    const Reply r = request(
        "DELETE", std::string(m_model.root()) + "/" + tableName(*t) + "/" + std::to_string(id), {}, true);
    if (!succeeded(r.status))
        return Unexpected{replyFailure(r)};
    return {};
}

RegisterResult<TableResult> RegisterClient::ExecuteList(const QString& sql,
                                                       const std::function<bool(const TableStreamParser&)>& progress)
{
    // Parsed as it arrives: a large list is never held twice, as text and
    // as table.
    std::optional<TableStreamParser> parser;
    // The parser is created on the first piece, so a 200 with an empty body leaves none, and that
    // is reported as Unreadable. A false from feed or progress stops the exchange.
    const BodySink sink = [&](const char* data, std::size_t size) {
        if (!parser)
            parser.emplace();
        if (!parser->feed(std::string_view(data, size)))
            return false;
        return !progress || progress(*parser);
    };
    // The SQL travels as the body of a GET to the root.
    const Reply r = request("GET", std::string(m_model.root()), utf8(sql), true, sink);
    if (r.status != 200)
        return Unexpected{replyFailure(r)};
    if (!parser)
        return failureOf(Reason::Unreadable, r.status);
    // finish() can still fail, for example on an answer that ended mid-table.
    std::optional<TableResult> table = parser->finish();
    if (!table)
        return failureOf(Reason::Unreadable, r.status);
    return std::move(*table);
}

RegisterResult<void> RegisterClient::Execute(const QString& sql)
{
    const Reply r = request("POST", std::string(m_model.root()), utf8(sql), true);
    if (!succeeded(r.status))
        return Unexpected{replyFailure(r)};
    return {};
}

RegisterBatch RegisterClient::BatchStart(std::string_view table, int automaticTransactionPerRow) const
{
    const TableDef* t = m_model.table(table);
    // Returning a batch needs a TableDef, so this aborts when there is none instead of returning
    // an error.
    if (!t)
        std::abort(); // a table the model does not have is a programming error
    return RegisterBatch(*this, *t, automaticTransactionPerRow);
}

RegisterResult<void> RegisterClient::BatchSend(const RegisterBatch& batch, std::vector<qint64>* results)
{
    if (results)
        results->clear();
    const Reply r = request("PUT",
                            std::string(m_model.root()) + "/" + tableName(batch.table()) + "/Batch",
                            batch.body(), true);
    // Unlike Add, Update and Delete, a batch needs exactly 200.
    if (r.status != 200)
        return Unexpected{replyFailure(r)};
    if (results) {
        // A non-array body leaves `results` empty, and non-integer entries are skipped.
        const auto arr = nlohmann::json::parse(r.body, nullptr, false);
        if (arr.is_array())
            for (const auto& v : arr)
                if (v.is_number_integer())
                    results->push_back(v.get<qint64>());
    }
    return {};
}

RegisterResult<qint64> RegisterClient::ManyAdd(qint64 source, qint64 dest, RecsLS& link)
{
    // Source and Dest are set on the caller's link, which Add then also gives its new ID.
    link.setSource(source);
    link.setDest(dest);
    return Add(link);
}

RegisterResult<std::vector<RecsLS>> RegisterClient::FillMany(qint64 source)
{
    // The source ID is bound as an inline integer through inlinedWhere.
    return RetrieveList<RecsLS>(QStringLiteral("Source=?"), {QVariant(source)});
}

RegisterResult<std::vector<qint64>> RegisterClient::DestGetJoined(qint64 source, const QString& destWhere)
{
    // The source goes in as digits through arg(), while destWhere is appended as given, without
    // parameter binding.
    QString sql = QStringLiteral("SELECT LS.RowID FROM LS,RecsLS WHERE RecsLS.Source=%1 AND "
                                 "RecsLS.Dest=LS.RowID")
                      .arg(source);
    if (!destWhere.isEmpty())
        sql += QStringLiteral(" AND ") + destWhere;
    const RegisterResult<TableResult> t = ExecuteList(sql);
    if (!t)
        return Unexpected{t.error()};
    std::vector<qint64> ids;
    for (int row = 1; row <= t->rowCount(); ++row) {
        // Column 0 of each row is read as text. Text that does not parse as a number gives 0.
        const std::string_view cell = t->text(row, 0);
        ids.push_back(QString::fromUtf8(cell.data(), qsizetype(cell.size())).toLongLong());
    }
    return ids;
}

QString RegisterClient::inlineValue(const QVariant& value)
{
    // A null QString skips this check and goes through the text path at the end.
    if (value.isNull() && value.typeId() != QMetaType::QString)
        return QStringLiteral(":(null):");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral(":(1):") : QStringLiteral(":(0):");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return query::InlineInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QStringLiteral(":(null):");
        // 17 significant digits reproduce any double. For example, 3.0 prints "3" and becomes
        // "3.0", while 1e20 prints "1e+20" and keeps its exponent. Infinities and NaN above became
        // null.
        QString text = QString::number(d, 'g', 17);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0"); // keep it a REAL
        return QStringLiteral(":(") + text + QStringLiteral("):");
    }
    case QMetaType::QDate:
        return QStringLiteral(":('") + value.toDate().toString(Qt::ISODate) + QStringLiteral("'):");
    case QMetaType::QDateTime:
        return QStringLiteral(":('") + value.toDateTime().toString(Qt::ISODate) +
               QStringLiteral("'):");
    default:
        // Every other type, QString included, is converted to text and quoted by InlineText.
        return query::InlineText(value.toString());
    }
}

QString RegisterClient::inlinedWhere(const QString& where, const QVariantList& params)
{
    QString out;
    out.reserve(where.size() + 16 * params.size());
    qsizetype next = 0;
    bool inLiteral = false;
    // Only `?` outside quotes is replaced. For example, "Name='a?b' AND ID=?" with {5} replaces
    // only the second one. A `?` beyond the last parameter stays as it is, and extra parameters
    // are ignored.
    for (const QChar c : where) {
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral; // a doubled quote toggles twice
            out += c;
        } else if (c == QLatin1Char('?') && !inLiteral && next < params.size()) {
            out += inlineValue(params[next++]);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kantira
