/*
 * Holds the client's connection state and runs the start-up steps. Connect reads config.xml into
 * address, port and transport; ConnectToServer rebuilds the model and RegisterClient from them
 * and, once the server answers a time request, AfterConnect opens a service session for the
 * requested work and closes it on leaving. The login check uses that service session to look up
 * the account, then replaces it with the user's own session. Privileged clients are built
 * separately from the same address, model and transport and leave m_client untouched.
 */
#include "application_context.h"

#include "client/core/config_file.h"
#include "client/core/reference_import.h"
#include "client/core/startup_constants.h"
#include "client/model/user.h"

#include <QDir>

#include <stdexcept>

namespace kantira {

namespace {

// Closes the session of a client when the scope ends, on every path.
class SessionGuard {
public:
    explicit SessionGuard(RegisterClient& client) : m_client(client) {}
    // Runs during unwinding too, so an exception thrown by the reference import still closes the
    // service session.
    ~SessionGuard() { m_client.SessionClose(); }
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;

private:
    RegisterClient& m_client;
};

} // namespace

ApplicationContext::ApplicationContext(InstallationSettings settings, QString appDir, UserRole admittedRole)
    : m_settings(std::move(settings)), m_appDir(std::move(appDir)), m_admittedRole(admittedRole)
{
}

ApplicationContext::~ApplicationContext()
{
    ReleaseConnection();
}

QString ApplicationContext::configPath()
{
    return QDir::current().filePath(QStringLiteral("config.xml"));
}

void ApplicationContext::UseDefaultConnection()
{
    m_serverAddress = m_settings.defaultServerAddress();
    m_serverPort = DefaultServerPort;
    m_transport = {};
}

void ApplicationContext::LoadConfig()
{
    const ConfigFile::Content c = ConfigFile::read(configPath());
    switch (c.status) {
    case ConfigFile::Status::Ok:
        m_serverAddress = c.address;
        m_serverPort = c.port;
        m_transport = {c.https, c.caCertificate};
        break;
    // A root without "connection" keeps whatever address and port were set before, for example by
    // SetServer.
    case ConfigFile::Status::NoConnection:
        break;
    case ConfigFile::Status::Missing:
    case ConfigFile::Status::Unreadable:
    case ConfigFile::Status::Incomplete:
        UseDefaultConnection();
        break;
    }
}

bool ApplicationContext::SaveConfig()
{
    return ConfigFile::write(configPath(), m_serverAddress, m_serverPort, m_transport.https,
                             m_transport.caCertificate);
}

void ApplicationContext::SetServer(const QString& address, const QString& port, const ClientTransport& transport)
{
    m_serverAddress = address;
    m_serverPort = port;
    m_transport = transport;
}

RegisterResult<void> ApplicationContext::Connect(ConnectWork work)
{
    LoadConfig();
    return ConnectToServer(work);
}

RegisterResult<void> ApplicationContext::ConnectToServer(ConnectWork work)
{
    // The new client is built on *m_model, so the old client is released before the model it was
    // built on is replaced, the same order ReleaseConnection keeps.
    m_client.reset();
    m_model = std::make_unique<RegisterModel>();
    m_client = std::make_unique<RegisterClient>(
        m_serverAddress, m_serverPort, *m_model,
        work == ConnectWork::StartUp ? ClientTimeouts::standard() : ClientTimeouts::extended(), m_transport);
    RegisterResult<void> answered = m_client->ServerTimestampSynchronize();
    // The client stays in place when the server did not answer; only the post-connection work is
    // skipped.
    if (answered)
        AfterConnect(work);
    return answered;
}

void ApplicationContext::AfterConnect(ConnectWork work)
{
    // Folders are set up before the login, so they exist even when no service session can be
    // opened.
    m_folders.InitPathDirs({PathDir::pdData, PathDir::pdExport}, m_appDir);
    // Without a service session no work is done and there is no session to close.
    if (!m_client || !ServiceLogin())
        return;
    SessionGuard closeAtEnd(*m_client);
    switch (work) {
    case ConnectWork::StartUp:
        break;
    case ConnectWork::ImportReferenceFiles:
        ReferenceImport(*m_client, DataDir()).ImportAll();
        break;
    case ConnectWork::WriteDefaultVersion:
        serverOptions().WriteDefaultVersion();
        break;
    }
}

RegisterResult<void> ApplicationContext::ServiceLogin()
{
    const AccountCredentials& account = m_settings.serviceAccount();
    if (!m_client || !account.isSet())
        return failureOf(RegisterError::Reason::NotSent);
    return m_client->SetUserHashed(account.userName, account.passwordHashHexa);
}

float ApplicationContext::ReadRequiredVersion()
{
    if (!m_client)
        throw std::logic_error("Требуемая версия читается только после подключения к серверу.");
    // The result is kept so the closer ends only a session this call opened; the version is still
    // read when the login failed.
    const bool session = ServiceLogin().ok();
    struct CloseSession {
        RegisterClient* client;
        bool open;
        ~CloseSession()
        {
            if (open)
                client->SessionClose();
        }
    } closer{m_client.get(), session};
    return serverOptions().ReadRequiredVersion();
}

std::unique_ptr<RegisterClient> ApplicationContext::OpenPrivilegedClient(PrivilegedAccount which) const
{
    if (!m_model)
        return nullptr;
    auto client = std::make_unique<RegisterClient>(m_serverAddress, m_serverPort, *m_model,
                                                   ClientTimeouts::standard(), m_transport);
    const AccountCredentials& account = which == PrivilegedAccount::Service
                                            ? m_settings.serviceAccount()
                                            : m_settings.administratorAccount();
    // The login result is not examined: a refused account leaves the client without a session.
    if (account.isSet())
        static_cast<void>(client->SetUserHashed(account.userName, account.passwordHashHexa));
    return client;
}

void ApplicationContext::ReleaseConnection()
{
    m_client.reset();
    m_model.reset();
}

bool ApplicationContext::CheckLogin(const QString& login, const QString& password)
{
    return VerifyLogin(login, password).ok();
}

namespace {

// A refusal of the register: a server that did not answer is told apart.
Unexpected<LoginRefusal> refusedBy(LoginRefusal::Kind kind, RegisterError cause)
{
    // Example: status 0 with a reason other than NotSent means the request went out and no answer
    // came back, so it becomes NotReached; NotSent, as for a missing service account, keeps the
    // kind given.
    if (cause.status == 0 && cause.reason != RegisterError::Reason::NotSent)
        kind = LoginRefusal::Kind::NotReached;
    return Unexpected{LoginRefusal{kind, std::move(cause)}};
}

} // namespace

LoginResult ApplicationContext::VerifyLogin(const QString& login, const QString& password)
{
    // The default refusal is used where there is no register error to pass on.
    const auto refused = Unexpected{LoginRefusal{}};
    if (!m_client)
        return refused;
    // Without the service session the account lookup below finds nobody,
    // whatever was typed.
    if (RegisterResult<void> service = ServiceLogin(); !service)
        return refusedBy(LoginRefusal::Kind::NotConfigured, std::move(service.error()));
    User account;
    // Date(DateE) is Null keeps only accounts without an end date; the role is matched as its
    // integer value.
    if (RegisterResult<void> found = m_client->Retrieve(
            QStringLiteral("LogonName = ? and Role = ? and Date(DateE) is Null"), {login, int(m_admittedRole)}, account);
        !found)
        return refusedBy(LoginRefusal::Kind::Refused, std::move(found.error()));
    switch (m_admittedRole) {
    case UserRole::MO:
        // m_currentMO is set from the account before the password is checked and stays set if
        // SetUser then refuses.
        m_currentMO = account.mo();
        if (m_currentMO == 0)
            return refused;
        break;
    case UserRole::Admin:
    case UserRole::Auditor:
    case UserRole::Provizor:
        break;
    case UserRole::None:
        return refused;
    }
    // The user's own session replaces the service session on the same client.
    if (RegisterResult<void> session = m_client->SetUser(login, password); !session)
        return refusedBy(LoginRefusal::Kind::Refused, std::move(session.error()));
    return {};
}

} // namespace kantira
