/*
 * Turns protocol requests into answers from the SQLite register and the session manager. At header
 * time admit() finds the route with routeOf, checks a signed URI's session and hands the result on
 * through Admission::admitted. Once the body is in, handle() takes it back, renews the session,
 * rereads a stale account and calls the row's member handler from the Routes table. Storage
 * failures become statuses only through statusOf. Each thread keeps one connection per router, and
 * every write that may change accounts or groups calls accountsChanged so that open sessions read
 * their account again.
 */
#include "server/http/request_router.h"

#include "common/protocol_crypto.h"
#include "common/schema.h"
#include "server/answer/json_text.h"
#include "server/security/login_journal.h"
#include "server/storage/account_store.h"
#include "server/storage/audit_log.h"
#include "server/storage/batch_processor.h"
#include "server/storage/storage_error.h"
#include "server/storage/record_store.h"
#include "server/storage/sql_runner.h"
#include "server/storage/sqlite_connection.h"
#include "server/storage/where_query.h"

#include <simdjson.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace kantira::server {
namespace {

// Sent back with every accepted login as "server" and "version".
constexpr std::string_view kServerName = "kantira-server";
constexpr std::string_view kServerVersion = "2.40";

// Gives each RequestRouter a distinct generation. It starts at 1, so a thread's owner, which
// starts at 0, never matches a live router before that router's first connection.
std::atomic<std::uint64_t> g_nextGeneration{1};

// Builds a response with the given status whose body comes from errorBody.
HttpResponse error(int status, std::string_view text)
{
    HttpResponse r;
    r.status = status;
    r.body = errorBody(status, text);
    return r;
}

// A body-less answer, 200 unless told otherwise.
HttpResponse empty(int status = 200)
{
    HttpResponse r;
    r.status = status;
    return r;
}

struct QueryParam {
    std::string name;
    std::string value;
};

// Splits at '&' and the first '=' and percent-decodes both halves. Empty pairs are skipped, and a
// name without '=' gets the value "". A pair whose name or value fails to decode is dropped.
// Example: "a=1&&b" yields a="1" and b="".
std::vector<QueryParam> parseQuery(std::string_view query)
{
    std::vector<QueryParam> out;
    std::size_t start = 0;
    // The empty check stops an empty query from producing one empty pair. With "a=1&" the last
    // pass sees start == size, finds an empty pair and ends.
    while (start <= query.size() && !query.empty()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            const auto name = protocol::urlDecode(pair.substr(0, eq));
            const auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                            : protocol::urlDecode(pair.substr(eq + 1));
            if (name && value)
                out.push_back({*name, *value});
        }
        start = end + 1;
    }
    return out;
}

// Names match case-insensitively. Only the first match counts, so with "where=x&WHERE=y" the
// result is "x". Returns null when the name is absent.
const std::string* findParam(const std::vector<QueryParam>& params, std::string_view name)
{
    for (const QueryParam& p : params)
        if (equalsIgnoreCase(p.name, name))
            return &p.value;
    return nullptr;
}

// Compares every character, folding ASCII A–Z to lower case, without stopping at the first
// difference. Strings of different length are unequal.
bool equalsHexIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
        diff |= unsigned(lower(a[i]) ^ lower(b[i]));
    }
    return diff == 0;
}

// Writes to these tables change what sessions hold, so callers follow them with accountsChanged.
bool touchesAccounts(const TableDef& table)
{
    return table.name == tables::User || table.name == tables::AuthGroup;
}

// Refusals other than Expired and Replayed, None included, answer "Invalid signature".
HttpResponse refusalAnswer(SessionManager::Refusal why)
{
    switch (why) {
    case SessionManager::Refusal::Expired: return error(403, "Session expired");
    case SessionManager::Refusal::Replayed: return error(403, "Replayed signature");
    default: return error(403, "Invalid signature");
    }
}

// The path of a URI as sent, without its leading slash, split at '/' and
// percent-decoded; trailing empty segments dropped. nullopt when a segment
// does not decode.
std::optional<std::vector<std::string>> pathSegments(std::string_view path)
{
    std::vector<std::string> segments;
    // The loop runs once more at start == size, so "root/" gives ["root", ""] before trimming, and
    // an empty path gives [""].
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto seg = protocol::urlDecode(path.substr(start, end - start));
        if (!seg)
            return std::nullopt;
        segments.push_back(std::move(*seg));
        start = end + 1;
    }
    // Keeps at least one segment. "root/Customer//" becomes ["root", "Customer"], while "" stays
    // [""] and later fails the root test.
    while (segments.size() > 1 && segments.back().empty())
        segments.pop_back();
    return segments;
}

// A URI as sent, without its leading slash (what is signed), and its query.
struct Target {
    std::string_view uri;
    std::string_view path;
    std::string_view query;
};

// Example: "/root/Customer?where=x" gives uri "root/Customer?where=x", path "root/Customer" and
// query "where=x". Without '?' the query is empty.
Target splitUri(std::string_view uri)
{
    if (!uri.empty() && uri.front() == '/')
        uri.remove_prefix(1);
    const std::size_t q = uri.find('?');
    return {uri, uri.substr(0, q), q == std::string_view::npos ? std::string_view() : uri.substr(q + 1)};
}

// The one place where storage's errors become HTTP statuses.
int statusOf(StorageErrorKind kind)
{
    struct Row {
        StorageErrorKind kind;
        int status;
    };
    // Any kind not listed here falls through to 500.
    static constexpr Row rows[] = {
        {StorageErrorKind::Malformed, 400},   {StorageErrorKind::OverLimit, 400},
        {StorageErrorKind::Refused, 403},     {StorageErrorKind::ReadRefused, 405},
        {StorageErrorKind::NotFound, 404},    {StorageErrorKind::Cancelled, 503},
        {StorageErrorKind::Aborted, 500},     {StorageErrorKind::Internal, 500},
    };
    for (const Row& row : rows)
        if (row.kind == kind)
            return row.status;
    return 500;
}

HttpResponse storageAnswer(const StorageError& e)
{
    return error(statusOf(e.kind), e.text);
}

// Unchanged means no such row was found, so it answers 404. Forbidden answers 403, and any other
// failure is treated as a malformed request (400).
HttpResponse fromWrite(const WriteOutcome& r)
{
    switch (r.status) {
    case WriteStatus::Ok: return empty();
    case WriteStatus::Unchanged: return storageAnswer({StorageErrorKind::NotFound, "Not Found"});
    case WriteStatus::Forbidden: return storageAnswer({StorageErrorKind::Refused, r.error});
    default: return storageAnswer({StorageErrorKind::Malformed, r.error});
    }
}

// Moves the whole list answer into the response, including its blocks and its streaming and cache
// state, so nothing is copied.
HttpResponse fromList(StorageResult<ListAnswer>&& a)
{
    if (!a)
        return storageAnswer(a.error());
    HttpResponse r;
    r.body = std::move(a->body);
    r.blocks = std::move(a->blocks);
    r.streamed = a->streamed;
    r.cached = std::move(a->cached);
    return r;
}

// The routes of the protocol, by the shape of the path under the model root.
enum class RouteKind {
    BadUri,       // not under the model root, or a segment that does not decode
    Timestamp,    // root/Timestamp
    Auth,         // root/Auth?...: handshake, login, logout
    Sql,          // root: a list query (GET) or a statement (POST)
    CacheFlush,   // root/CacheFlush
    UnknownTable, // root/<no such table>...
    Table,        // root/<table>: a where-query (GET) or an add (POST)
    TooDeep,      // root/<table>/<id>/...
    Batch,        // root/<table>/Batch
    BadId,        // root/<table>/<not an ID>
    Record,       // root/<table>/<id>: read, update, delete
};

struct Route {
    RouteKind kind = RouteKind::BadUri;
    const TableDef* table = nullptr;
    std::int64_t id = 0;
    bool batch = false; // root/<anything>/Batch: the larger body limit
};

// Timestamp, Auth and CacheFlush are matched before the table lookup, so they take precedence over
// a table of the same name. CacheFlush is matched at any depth. Examples: "root/Customer/12" is
// Record 12, "root/Customer/0" or "root/Customer/x" is BadId, and "root/Customer/12/y" is TooDeep.
Route routeOf(std::string_view path)
{
    Route route;
    const auto decoded = pathSegments(path);
    if (!decoded || decoded->empty() || !equalsIgnoreCase(decoded->front(), kModelRoot))
        return route;
    const std::vector<std::string>& segments = *decoded;
    // Set before the kind is chosen, so "root/NoSuchTable/Batch" still gets the batch body limit
    // although it is answered as UnknownTable.
    route.batch = segments.size() == 3 && equalsIgnoreCase(segments[2], "Batch");
    if (segments.size() == 2 && equalsIgnoreCase(segments[1], "Timestamp"))
        route.kind = RouteKind::Timestamp;
    else if (segments.size() == 2 && equalsIgnoreCase(segments[1], "Auth"))
        route.kind = RouteKind::Auth;
    else if (segments.size() == 1)
        route.kind = RouteKind::Sql;
    else if (equalsIgnoreCase(segments[1], "CacheFlush"))
        route.kind = RouteKind::CacheFlush;
    else if (!(route.table = findTable(segments[1])))
        route.kind = RouteKind::UnknownTable;
    else if (segments.size() == 2)
        route.kind = RouteKind::Table;
    else if (segments.size() != 3)
        route.kind = RouteKind::TooDeep;
    else if (route.batch)
        route.kind = RouteKind::Batch;
    else if (const auto id = parseInt64(segments[2]); !id || *id <= 0)
        route.kind = RouteKind::BadId;
    else {
        route.kind = RouteKind::Record;
        route.id = *id;
    }
    return route;
}

} // namespace

// Carried from admission to handle() inside std::any. The nonce is kept so the session can be
// renewed later, when the request is served.
struct RequestRouter::Admitted {
    Route route;
    std::shared_ptr<Session> session; // signed routes: checked, not yet renewed
    std::uint32_t nonce = 0;
    SessionManager::Refusal why = SessionManager::Refusal::None;
};

// One request as a handler sees it. caller is null on unsigned routes, and their handlers never
// dereference it.
struct RequestRouter::Call {
    const HttpRequest& request;
    Target target;
    Route route;
    std::shared_ptr<const Account> caller; // signed routes only
};

// The route table; nested, so that its rows may name the private handlers.
struct RequestRouter::Routes {
    // Whether a route needs a signed URI, whether its GET may take seconds
    // (list queries, table reads with a where clause), and its handler
    // (none: a signed request answered 400 with `problem`).
    struct Row {
        RouteKind kind;
        bool isSigned;
        bool slowRead;
        HttpResponse (RequestRouter::*handler)(const Call&);
        std::string_view problem;
    };
    static const Row& of(RouteKind kind);
};

// Linear lookup over eleven rows. A kind that is not found falls back to the BadUri row, which
// answers 400 "Invalid URI".
const RequestRouter::Routes::Row& RequestRouter::Routes::of(RouteKind kind)
{
    using R = RequestRouter;
    static const Row rows[] = {
        {RouteKind::BadUri, false, false, nullptr, "Invalid URI"},
        {RouteKind::Timestamp, false, false, &R::answerTimestamp, {}},
        {RouteKind::Auth, false, false, &R::answerAuth, {}},
        {RouteKind::Sql, true, true, &R::answerSql, {}},
        {RouteKind::CacheFlush, true, false, &R::answerCacheFlush, {}},
        {RouteKind::UnknownTable, true, false, nullptr, "Unknown table"},
        {RouteKind::Table, true, true, &R::answerTable, {}},
        {RouteKind::TooDeep, true, false, nullptr, "Invalid URI"},
        {RouteKind::Batch, true, false, &R::answerBatch, {}},
        {RouteKind::BadId, true, false, nullptr, "Invalid ID"},
        {RouteKind::Record, true, false, &R::answerRecord, {}},
    };
    for (const Row& row : rows)
        if (row.kind == kind)
            return row;
    return rows[0];
}

RequestRouter::RequestRouter(std::string dbPath)
    : m_dbPath(std::move(dbPath)), m_generation(g_nextGeneration++)
{
}

// One connection per thread, since handlers run on network threads, long-work workers and the
// writer. A thread that served another router (a different generation) drops that connection and
// opens this router's database; returning to the first router opens it again.
SqliteConnection& RequestRouter::connection()
{
    thread_local std::unique_ptr<SqliteConnection> conn;
    thread_local std::uint64_t owner = 0;
    if (!conn || owner != m_generation) {
        conn.reset();
        conn = std::make_unique<SqliteConnection>(m_dbPath);
        owner = m_generation;
    }
    return *conn;
}

// Only signed routes consult the session manager. The session is checked here but not renewed;
// renewal waits for handle().
RequestRouter::Admitted RequestRouter::examine(std::string_view uri) const
{
    const Target target = splitUri(uri);
    Admitted a;
    a.route = routeOf(target.path);
    if (Routes::of(a.route.kind).isSigned)
        a.session = m_sessions.check(target.uri, a.why, a.nonce);
    return a;
}

// Unsigned routes (Timestamp, Auth, BadUri) keep account 0 and the small unsigned body limit, and
// are answered on the network thread. A signed request without a valid session is refused before
// its body is read.
Admission RequestRouter::admit(const RequestHead& head)
{
    Admission a;
    a.maxBody = kMaxUnsignedBody;
    Admitted admitted = examine(head.uri);
    const Route route = admitted.route;
    const Routes::Row& row = Routes::of(route.kind);
    if (row.isSigned) {
        if (!admitted.session) {
            a.rejection = refusalAnswer(admitted.why);
            return a;
        }
        a.account = admitted.session->holder()->userId;
        a.maxBody = route.batch ? m_maxBatchBytes : kMaxSmallBody;
        // Slow reads go to the long-work workers; statements, batches and
        // record writes change the register, one at a time; what is left is
        // a point read (or an error answered at once).
        a.longWork = head.method == "GET" && row.slowRead;
        a.write = !a.longWork && (route.batch || head.method != "GET");
        if (a.longWork)
            a.patience = m_queryLimits.maxTime;
    }
    a.admitted = std::move(admitted);
    return a;
}

// Returns an answer only when the session has ended; nullopt means carry on.
std::optional<HttpResponse> RequestRouter::refreshAccount(Session& session)
{
    // An administrator changed accounts or groups since this session's
    // account was read, or the shell may have: read it again, and end the
    // session of an account that is gone, closed or has a new password.
    if (!m_sessions.accountDue(session))
        return std::nullopt;
    // The version is taken before the account is read, as at login, so a change committed during
    // the read leaves the session due again.
    const std::uint64_t version = m_sessions.accountsVersion();
    const std::shared_ptr<const Account> held = session.holder();
    std::optional<AccountRow> row = readAccountById(connection(), held->userId);
    if (!row || row->closed || row->account.passwordHash != held->passwordHash) {
        m_sessions.close(session.id);
        return error(403, "Session expired");
    }
    session.setAccount(std::move(row->account), version);
    m_sessions.accountRead(session, version);
    return std::nullopt;
}

HttpResponse RequestRouter::handle(const HttpRequest& request)
{
    // Request bodies are never decoded. Only an absent or "identity" encoding is accepted.
    if (!request.contentEncoding.empty() && !equalsIgnoreCase(request.contentEncoding, "identity"))
        return error(400, "Unsupported Content-Encoding");
    // Admission has found the route and checked the signature; a request
    // that did not pass through it (a server without admission) is examined
    // here.
    const Admitted* admitted = std::any_cast<Admitted>(&request.admitted);
    Admitted examined;
    if (!admitted) {
        examined = examine(request.uri);
        admitted = &examined;
    }
    const Routes::Row& row = Routes::of(admitted->route.kind);
    Call call{request, splitUri(request.uri), admitted->route, nullptr};
    if (row.isSigned) {
        if (!admitted->session)
            return refusalAnswer(admitted->why);
        SessionManager::Refusal why;
        // Admission only checked the signature. Renewal with the kept nonce happens here and may
        // still refuse, for example a replay.
        if (!m_sessions.renew(admitted->session, admitted->nonce, why))
            return refusalAnswer(why);
        // Runs after renewal, so a closed account or changed password ends even a freshly renewed
        // session.
        if (auto ended = refreshAccount(*admitted->session))
            return std::move(*ended);
        call.caller = admitted->session->holder();
    }
    // Rows without a handler answer 400 with their own problem text, after any signature checks.
    if (!row.handler)
        return error(400, row.problem);
    return (this->*row.handler)(call);
}

HttpResponse RequestRouter::answerTimestamp(const Call& call)
{
    if (call.request.method != "GET")
        return error(400, "Invalid method");
    HttpResponse r;
    r.contentType = "text/plain; charset=UTF-8";
    r.body = std::to_string(utcNowPacked());
    return r;
}

HttpResponse RequestRouter::answerSql(const Call& call)
{
    const HttpRequest& request = call.request;
    const Account& caller = *call.caller;
    // A list query carries its SQL in the body of a GET.
    if (request.method == "GET") {
        if (request.body.empty())
            return error(400, "A list query needs an SQL body");
        return fromList(runListQuery(connection(), caller, request.body, limitsFor(request)));
    }
    if (request.method == "POST") {
        const StorageResult<void> done = runStatement(connection(), caller, request.body);
        if (!done)
            return storageAnswer(done.error());
        if (caller.isAdmin) // only they write accounts by SQL
            m_sessions.accountsChanged();
        return empty();
    }
    return error(400, "Invalid method");
}

HttpResponse RequestRouter::answerCacheFlush(const Call&)
{
    return empty();
}

HttpResponse RequestRouter::answerTable(const Call& call)
{
    const HttpRequest& request = call.request;
    const TableDef& table = *call.route.table;
    SqliteConnection& db = connection();
    if (request.method == "GET") {
        // Missing parameters stay null in the WhereQuery, and whereQuerySql decides how to handle
        // that.
        const std::vector<QueryParam> params = parseQuery(call.target.query);
        WhereQuery query;
        query.select = findParam(params, "select");
        query.where = findParam(params, "where");
        query.sort = findParam(params, "sort");
        query.dir = findParam(params, "dir");
        query.results = findParam(params, "results");
        query.startIndex = findParam(params, "startIndex");
        const Result<std::string> sql = whereQuerySql(table, query);
        if (!sql)
            return error(400, sql.error());
        return fromList(runListQuery(db, *call.caller, *sql, limitsFor(request)));
    }
    if (request.method == "POST") {
        simdjson::dom::parser parser;
        RecordFields record;
        if (const Result<void> read = record.readBody(table, parser, request.body); !read)
            return error(400, read.error());
        // Committed only when the insert succeeds. Any other outcome returns without commit().
        Transaction tx(db);
        const WriteOutcome w = RecordStore(db, *call.caller).insert(table, record);
        if (w.status != WriteStatus::Ok)
            return fromWrite(w);
        tx.commit();
        if (touchesAccounts(table))
            m_sessions.accountsChanged();
        // Location names the new record, e.g. "Customer/42".
        HttpResponse r = empty(201);
        r.location = std::string(table.name) + '/' + std::to_string(w.id);
        return r;
    }
    return error(400, "Invalid method");
}

HttpResponse RequestRouter::answerBatch(const Call& call)
{
    const HttpRequest& request = call.request;
    if (request.method != "PUT" && request.method != "POST")
        return error(400, "Invalid method");
    const TableDef& table = *call.route.table;
    StorageResult<std::string> results = runBatch(connection(), *call.caller, table, request.body);
    // Runs before the error check, so even a failed batch on User or AuthGroup marks accounts
    // changed.
    if (touchesAccounts(table))
        m_sessions.accountsChanged();
    if (!results)
        return storageAnswer(results.error());
    HttpResponse r;
    r.body = std::move(*results);
    return r;
}

HttpResponse RequestRouter::answerRecord(const Call& call)
{
    const HttpRequest& request = call.request;
    const TableDef& table = *call.route.table;
    const std::int64_t id = call.route.id;
    const Account& caller = *call.caller;
    SqliteConnection& db = connection();
    if (request.method == "GET") {
        // Rights are checked here for reads. Writes leave the check to RecordStore, which reports
        // Forbidden.
        if (!caller.rights.allows(Verb::Get, table.index))
            return error(405, "Not Allowed");
        auto json = RecordStore(db, caller).recordJson(table, id);
        if (!json)
            return error(404, "Not Found");
        HttpResponse r;
        r.body = std::move(*json);
        return r;
    }
    if (request.method == "PUT" || request.method == "DELETE") {
        simdjson::dom::parser parser;
        RecordFields record;
        // DELETE reads no body, so the record stays empty.
        if (request.method == "PUT")
            if (const Result<void> read = record.readBody(table, parser, request.body); !read)
                return error(400, read.error());
        Transaction tx(db);
        const WriteOutcome w = request.method == "PUT" ? RecordStore(db, caller).modify(table, id, record)
                                                       : RecordStore(db, caller).remove(table, id);
        // Commits, and signals account changes, only on success. A failed modify or remove returns
        // without commit().
        if (w.status == WriteStatus::Ok) {
            tx.commit();
            if (touchesAccounts(table))
                m_sessions.accountsChanged();
        }
        return fromWrite(w);
    }
    return error(400, "Invalid method");
}

// Starts from the router's configured limits and adds this request's abandonment marker, streaming
// target and arrival time, plus the router-wide list cache shared by all requests.
QueryLimits RequestRouter::limitsFor(const HttpRequest& request)
{
    QueryLimits limits = m_queryLimits;
    // Points at request.abandoned only when it converts to true; otherwise null.
    limits.abandoned = request.abandoned ? &request.abandoned : nullptr;
    limits.stream = request.stream;
    limits.cache = &m_listCache;
    limits.arrival = request.arrival;
    return limits;
}

// Three forms share this GET. With Session it is a logout, with Password and ClientNonce a login,
// and otherwise the handshake, which returns {"result": serverNonce}.
HttpResponse RequestRouter::answerAuth(const Call& call)
{
    const HttpRequest& request = call.request;
    if (request.method != "GET")
        return error(400, "Invalid method");
    const std::vector<QueryParam> params = parseQuery(call.target.query);
    const std::string* userName = findParam(params, "UserName");
    if (!userName)
        return error(400, "Missing UserName");

    if (const std::string* sessionText = findParam(params, "Session")) {
        SessionManager::Refusal why;
        // A logout must be signed by the session it closes. The Session parameter is compared with
        // the session's id after truncation to 32 bits.
        const std::shared_ptr<Session> session = m_sessions.verify(call.target.uri, why);
        const auto id = parseInt64(*sessionText);
        if (!session || !id || std::uint32_t(*id) != session->id)
            return error(403, "Invalid signature");
        m_sessions.close(session->id);
        return empty();
    }
    const std::string* password = findParam(params, "Password");
    const std::string* clientNonce = findParam(params, "ClientNonce");
    if (password && clientNonce)
        return answerLogin(*userName, *password, *clientNonce, request.peer ? request.peer() : std::string());

    HttpResponse r;
    JsonObjectWriter(r.body).field("result", m_sessions.serverNonce()).close();
    return r;
}

HttpResponse RequestRouter::answerLogin(std::string_view userName, std::string_view challenge,
                                        std::string_view clientNonce, const std::string& peer)
{
    // One text for unknown users and wrong passwords: logins are not probed.
    // The journal tells the administrator which it was.
    static constexpr std::string_view kFailed = "Authentication Failed: Invalid user name or password";
    const auto refuse = [&](std::string_view why) {
        journalLogin(userName, peer, "refused, " + std::string(why));
        return error(403, kFailed);
    };
    if (userName.empty() || clientNonce.empty())
        return refuse("incomplete request");
    SqliteConnection& db = connection();
    // Read before the account: a change committed after this reading makes
    // the session read its account again on its first request, so a login
    // racing a closure or a revocation never keeps the old account.
    const std::uint64_t version = m_sessions.accountsVersion();
    std::optional<AccountRow> row = readAccountByLogin(db, userName);
    if (!row)
        return refuse("unknown account");
    // A closed account is refused like a wrong password, as the client's
    // own login check does.
    if (row->closed)
        return refuse("account closed");
    Account& account = row->account;
    if (account.passwordHash.empty())
        return refuse("account without a password");
    bool accepted = false;
    // Try every nonce the server still accepts.
    for (const std::string& nonce : {m_sessions.serverNonce(), m_sessions.previousServerNonce()}) {
        const std::string expected = protocol::authChallenge(kModelRoot, nonce, clientNonce,
                                                             account.logonName, account.passwordHash);
        if (equalsHexIgnoreCase(expected, challenge))
            accepted = true;
    }
    if (!accepted)
        return refuse("wrong password");

    // Copied before open(), because the account is moved into the new session.
    const std::int64_t userId = account.userId, groupId = account.groupId;
    const int timeout = account.sessionTimeoutMinutes;
    const std::string logonName = account.logonName, display = account.displayName;
    const std::shared_ptr<Session> session = m_sessions.open(std::move(account));
    // Records the version read before the account, tying this session to that reading.
    m_sessions.accountRead(*session, version);
    journalLogin(logonName, peer, "accepted, session " + std::to_string(session->id));

    HttpResponse r;
    // The session's result and the account's identity, group and timeout in minutes, plus the
    // server's name and version.
    JsonObjectWriter(r.body)
        .field("result", session->result)
        .field("logonid", userId)
        .field("logonname", logonName)
        .field("logondisplay", display)
        .field("logongroup", groupId)
        .field("timeout", timeout)
        .field("server", kServerName)
        .field("version", kServerVersion)
        .close();
    return r;
}

} // namespace kantira::server
