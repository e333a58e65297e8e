#include "server/http/request_router.h"

#include "common/protocol_crypto.h"
#include "common/schema.h"
#include "server/storage/audit_log.h"
#include "server/storage/batch_processor.h"
#include "server/storage/database_schema.h"
#include "server/answer/json_text.h"
#include "server/security/login_journal.h"
#include "server/storage/record_store.h"
#include "server/storage/sql_runner.h"
#include "server/storage/sqlite_connection.h"

#include <simdjson.h>

#include <atomic>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

namespace kantira::server {
namespace {

constexpr std::string_view kServerName = "kantira-server";
constexpr std::string_view kServerVersion = "2.40";

std::atomic<std::uint64_t> g_nextGeneration{1};

HttpResponse error(int status, std::string_view text)
{
    HttpResponse r;
    r.status = status;
    r.body = errorBody(status, text);
    return r;
}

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

std::vector<QueryParam> parseQuery(std::string_view query)
{
    std::vector<QueryParam> out;
    std::size_t start = 0;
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

const std::string* findParam(const std::vector<QueryParam>& params, std::string_view name)
{
    for (const QueryParam& p : params)
        if (equalsIgnoreCase(p.name, name))
            return &p.value;
    return nullptr;
}

std::optional<std::int64_t> toInt64(std::string_view s)
{
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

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

struct AccountRow {
    Account account;
    bool closed = false; // DateE set
};

// The account with its group's rights, found by `where` over User u.
template <typename Bind>
bool readAccount(SqliteConnection& db, const std::string& where, Bind&& bind, AccountRow& row)
{
    CachedStatement s = db.cached(
        "SELECT u.ID, u.\"LogonName\", u.\"DisplayName\", u.\"PasswordHashHexa\", "
        "u.\"GroupRights\", g.\"Ident\", g.\"SessionTimeout\", g.\"AccessRights\", "
        "Date(u.\"DateE\") IS NOT NULL "
        "FROM \"User\" u LEFT JOIN \"AuthGroup\" g ON g.ID = u.\"GroupRights\" WHERE " + where);
    bind(s.get());
    if (sqlite3_step(s) != SQLITE_ROW)
        return false;
    auto text = [&](int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return std::string(p ? p : "");
    };
    Account& a = row.account;
    a.userId = sqlite3_column_int64(s, 0);
    a.logonName = text(1);
    a.displayName = text(2);
    a.passwordHash = text(3);
    // Only an integer names a group; anything else joins no group.
    a.groupId = sqlite3_column_type(s, 4) == SQLITE_INTEGER ? sqlite3_column_int64(s, 4) : 0;
    a.isAdmin = equalsIgnoreCase(text(5), kAdminGroup);
    a.sessionTimeoutMinutes = sqlite3_column_type(s, 6) == SQLITE_NULL ? 60 : sqlite3_column_int(s, 6);
    if (auto rights = AccessRights::parse(text(7)))
        a.rights = *rights;
    row.closed = sqlite3_column_int(s, 8) != 0;
    return true;
}

bool touchesAccounts(const TableDef& table)
{
    return table.name == tables::User || table.name == tables::AuthGroup;
}

HttpResponse refusal(SessionManager::Refusal why)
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
    while (segments.size() > 1 && segments.back().empty())
        segments.pop_back();
    return segments;
}

HttpResponse fromWrite(const WriteOutcome& r)
{
    switch (r.status) {
    case WriteStatus::Ok: return empty();
    case WriteStatus::Unchanged: return error(404, "Not Found");
    case WriteStatus::Forbidden: return error(403, r.error);
    default: return error(400, r.error);
    }
}

HttpResponse fromSql(SqlAnswer&& a)
{
    HttpResponse r;
    r.status = a.status;
    r.body = std::move(a.body);
    r.blocks = std::move(a.blocks);
    r.streamed = a.streamed;
    r.cached = std::move(a.cached);
    return r;
}

// SELECT built from URL parameters: names are checked against the table,
// the where text goes through the same guard as any list query.
std::optional<std::string> whereQuerySql(const TableDef& table, const std::vector<QueryParam>& params,
                                         std::string& problem)
{
    auto fieldName = [&](std::string_view name) -> std::optional<std::string> {
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (equalsIgnoreCase(name, "ID") || equalsIgnoreCase(name, "RowID"))
            return std::string("ID");
        const FieldDef* f = table.field(name);
        if (!f || !table.isSimple(*f))
            return std::nullopt;
        return '"' + std::string(f->name) + '"';
    };

    std::string columns;
    const std::string* select = findParam(params, "select");
    if (!select || select->empty()) {
        columns = "ID";
    } else if (*select == "*") {
        columns = "ID";
        for (const FieldDef& f : table.fields)
            if (table.isSimple(f))
                columns += ",\"" + std::string(f.name) + '"';
    } else {
        std::string_view rest = *select;
        while (true) {
            const std::size_t comma = rest.find(',');
            const auto name = fieldName(rest.substr(0, comma));
            if (!name) {
                problem = "unknown field in select";
                return std::nullopt;
            }
            if (!columns.empty())
                columns += ',';
            columns += *name;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::string sql = "SELECT " + columns + " FROM \"" + std::string(table.name) + '"';
    if (const std::string* where = findParam(params, "where"); where && !where->empty())
        sql += " WHERE (" + *where + ')';
    if (const std::string* sort = findParam(params, "sort"); sort && !sort->empty()) {
        const auto name = fieldName(*sort);
        if (!name) {
            problem = "unknown sort field";
            return std::nullopt;
        }
        sql += " ORDER BY " + *name;
        if (const std::string* dir = findParam(params, "dir"); dir && equalsIgnoreCase(*dir, "DESC"))
            sql += " DESC";
    }
    const std::string* results = findParam(params, "results");
    const std::string* startIndex = findParam(params, "startIndex");
    if (results || startIndex) {
        const auto limit = results ? toInt64(*results) : std::optional<std::int64_t>(-1);
        const auto offset = startIndex ? toInt64(*startIndex) : std::optional<std::int64_t>(0);
        if (!limit || !offset || *offset < 0) {
            problem = "bad paging parameters";
            return std::nullopt;
        }
        sql += " LIMIT " + std::to_string(*limit) + " OFFSET " + std::to_string(*offset);
    }
    return sql;
}

} // namespace

RequestRouter::RequestRouter(std::string dbPath)
    : m_dbPath(std::move(dbPath)), m_generation(g_nextGeneration++)
{
}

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

HttpResponse RequestRouter::handle(const HttpRequest& request)
{
    if (!request.contentEncoding.empty() && !equalsIgnoreCase(request.contentEncoding, "identity"))
        return error(400, "Unsupported Content-Encoding");

    std::string_view uri = request.uri;
    if (!uri.empty() && uri.front() == '/')
        uri.remove_prefix(1);
    const std::size_t q = uri.find('?');
    const std::string_view path = uri.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view() : uri.substr(q + 1);

    const auto decoded = pathSegments(path);
    if (!decoded)
        return error(400, "Invalid URI");
    const std::vector<std::string>& segments = *decoded;
    if (segments.empty() || !equalsIgnoreCase(segments[0], kModelRoot))
        return error(400, "Invalid URI");

    const std::string& method = request.method;
    if (segments.size() == 2 && equalsIgnoreCase(segments[1], "Timestamp")) {
        if (method != "GET")
            return error(400, "Invalid method");
        HttpResponse r;
        r.contentType = "text/plain; charset=UTF-8";
        r.body = std::to_string(utcNowPacked());
        return r;
    }
    if (segments.size() == 2 && equalsIgnoreCase(segments[1], "Auth"))
        return auth(request, query, uri);

    SessionManager::Refusal why;
    const std::shared_ptr<Session> session = m_sessions.verify(uri, why);
    if (!session)
        return refusal(why);
    SqliteConnection& db = connection();
    // An administrator changed accounts or groups since this session's
    // account was read, or the shell may have: read it again, and end the
    // session of an account that is gone, closed or has a new password.
    if (m_sessions.accountDue(*session)) {
        const std::uint64_t version = m_sessions.accountsVersion();
        const std::shared_ptr<const Account> held = session->account();
        AccountRow row;
        const bool found = readAccount(db, "u.ID = ?", [&](sqlite3_stmt* s) {
            sqlite3_bind_int64(s, 1, held->userId);
        }, row);
        if (!found || row.closed || row.account.passwordHash != held->passwordHash) {
            m_sessions.close(session->id);
            return error(403, "Session expired");
        }
        session->setAccount(std::move(row.account), version);
        m_sessions.accountRead(*session, version);
    }
    const std::shared_ptr<const Account> callerAccount = session->account();
    const Account& caller = *callerAccount;
    QueryLimits limits = m_queryLimits;
    limits.abandoned = request.abandoned ? &request.abandoned : nullptr;
    limits.stream = request.stream;
    limits.cache = &m_listCache;
    limits.arrival = request.arrival;

    if (segments.size() == 1) {
        if (method == "GET") {
            if (request.body.empty())
                return error(400, "A list query needs an SQL body");
            return fromSql(runListQuery(db, caller, request.body, limits));
        }
        if (method == "POST") {
            SqlAnswer a = runStatement(db, caller, request.body);
            if (a.status == 200 && caller.isAdmin) // only they write accounts by SQL
                m_sessions.accountsChanged();
            return fromSql(std::move(a));
        }
        return error(400, "Invalid method");
    }
    if (equalsIgnoreCase(segments[1], "CacheFlush"))
        return empty();

    const TableDef* table = findTable(segments[1]);
    if (!table)
        return error(400, "Unknown table");

    if (segments.size() == 2) {
        if (method == "GET") {
            std::string problem;
            const auto sql = whereQuerySql(*table, parseQuery(query), problem);
            if (!sql)
                return error(400, problem);
            return fromSql(runListQuery(db, caller, *sql, limits));
        }
        if (method == "POST") {
            simdjson::dom::parser parser;
            RecordFields record;
            std::string problem;
            if (!record.readBody(*table, parser, request.body, problem))
                return error(400, problem);
            Transaction tx(db);
            const WriteOutcome w = RecordStore(db, caller).add(*table, record);
            if (w.status != WriteStatus::Ok)
                return fromWrite(w);
            tx.commit();
            if (touchesAccounts(*table))
                m_sessions.accountsChanged();
            HttpResponse r = empty(201);
            r.location = std::string(table->name) + '/' + std::to_string(w.id);
            return r;
        }
        return error(400, "Invalid method");
    }
    if (segments.size() != 3)
        return error(400, "Invalid URI");

    if (equalsIgnoreCase(segments[2], "Batch")) {
        if (method != "PUT" && method != "POST")
            return error(400, "Invalid method");
        BatchAnswer a = runBatch(db, caller, *table, request.body);
        if (touchesAccounts(*table))
            m_sessions.accountsChanged();
        HttpResponse r;
        r.status = a.status;
        r.body = std::move(a.body);
        return r;
    }
    const auto id = toInt64(segments[2]);
    if (!id || *id <= 0)
        return error(400, "Invalid ID");
    if (method == "GET") {
        if (!caller.rights.allows(Verb::Get, table->index))
            return error(405, "Not Allowed");
        auto json = RecordStore(db, caller).retrieve(*table, *id);
        if (!json)
            return error(404, "Not Found");
        HttpResponse r;
        r.body = std::move(*json);
        return r;
    }
    if (method == "PUT") {
        simdjson::dom::parser parser;
        RecordFields record;
        std::string problem;
        if (!record.readBody(*table, parser, request.body, problem))
            return error(400, problem);
        Transaction tx(db);
        const WriteOutcome w = RecordStore(db, caller).update(*table, *id, record);
        if (w.status == WriteStatus::Ok) {
            tx.commit();
            if (touchesAccounts(*table))
                m_sessions.accountsChanged();
        }
        return fromWrite(w);
    }
    if (method == "DELETE") {
        Transaction tx(db);
        const WriteOutcome w = RecordStore(db, caller).remove(*table, *id);
        if (w.status == WriteStatus::Ok) {
            tx.commit();
            if (touchesAccounts(*table))
                m_sessions.accountsChanged();
        }
        return fromWrite(w);
    }
    return error(400, "Invalid method");
}

Admission RequestRouter::admit(const RequestHead& head)
{
    Admission a;
    a.maxBody = kMaxUnsignedBody;
    std::string_view uri = head.uri;
    if (!uri.empty() && uri.front() == '/')
        uri.remove_prefix(1);
    const auto segments = pathSegments(uri.substr(0, uri.find('?')));
    if (!segments || segments->empty() || !equalsIgnoreCase(segments->front(), kModelRoot))
        return a; // answered 400 by handle()
    if (segments->size() == 2 &&
        (equalsIgnoreCase((*segments)[1], "Timestamp") || equalsIgnoreCase((*segments)[1], "Auth")))
        return a;
    SessionManager::Refusal why;
    const std::shared_ptr<Session> session = m_sessions.verify(uri, why, false);
    if (!session) {
        a.refusal = refusal(why);
        return a;
    }
    a.account = session->account()->userId;
    const bool batch = segments->size() == 3 && equalsIgnoreCase((*segments)[2], "Batch");
    a.maxBody = batch ? m_maxBatchBytes : kMaxSmallBody;
    // List queries and table reads with a where clause may take seconds;
    // statements, batches and record writes change the register, one at a
    // time; what is left is a point read.
    a.longWork = head.method == "GET" && (segments->size() == 1 || segments->size() == 2);
    a.write = !a.longWork && (batch || head.method != "GET");
    if (a.longWork)
        a.patience = m_queryLimits.maxTime;
    return a;
}

HttpResponse RequestRouter::auth(const HttpRequest& request, std::string_view query,
                                 std::string_view uri)
{
    if (request.method != "GET")
        return error(400, "Invalid method");
    const std::vector<QueryParam> params = parseQuery(query);
    const std::string* userName = findParam(params, "UserName");
    if (!userName)
        return error(400, "Missing UserName");

    if (const std::string* sessionText = findParam(params, "Session")) {
        SessionManager::Refusal why;
        const std::shared_ptr<Session> session = m_sessions.verify(uri, why);
        const auto id = toInt64(*sessionText);
        if (!session || !id || std::uint32_t(*id) != session->id)
            return error(403, "Invalid signature");
        m_sessions.close(session->id);
        return empty();
    }
    const std::string* password = findParam(params, "Password");
    const std::string* clientNonce = findParam(params, "ClientNonce");
    if (password && clientNonce)
        return login(*userName, *password, *clientNonce, request.peer ? request.peer() : std::string());

    HttpResponse r;
    r.body = "{\"result\":";
    appendJsonString(r.body, m_sessions.serverNonce());
    r.body += '}';
    return r;
}

HttpResponse RequestRouter::login(std::string_view userName, std::string_view challenge,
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
    AccountRow row;
    if (!readAccount(db, "u.\"LogonName\" = ?", [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, userName.data(), int(userName.size()), SQLITE_STATIC);
        }, row))
        return refuse("unknown account");
    // A closed account is refused like a wrong password, as the client's
    // own login check does.
    if (row.closed)
        return refuse("account closed");
    Account& account = row.account;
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

    const std::int64_t userId = account.userId, groupId = account.groupId;
    const int timeout = account.sessionTimeoutMinutes;
    const std::string logonName = account.logonName, display = account.displayName;
    const std::shared_ptr<Session> session = m_sessions.open(std::move(account));
    m_sessions.accountRead(*session, version);
    journalLogin(logonName, peer, "accepted, session " + std::to_string(session->id));

    HttpResponse r;
    std::string& b = r.body;
    b = "{\"result\":";
    appendJsonString(b, session->result);
    b += ",\"logonid\":";
    appendJsonInt(b, userId);
    b += ",\"logonname\":";
    appendJsonString(b, logonName);
    b += ",\"logondisplay\":";
    appendJsonString(b, display);
    b += ",\"logongroup\":";
    appendJsonInt(b, groupId);
    b += ",\"timeout\":";
    appendJsonInt(b, timeout);
    b += ",\"server\":";
    appendJsonString(b, kServerName);
    b += ",\"version\":";
    appendJsonString(b, kServerVersion);
    b += '}';
    return r;
}

} // namespace kantira::server
