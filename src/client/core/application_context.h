// The program-wide state of the client and the operations of the start-up:
// config.xml, the connection to the register server, the service session,
// the login check and the working folders. One instance for the whole run;
// other code borrows the client and the model from it.
#pragma once

#include "client/core/installation_settings.h"
#include "client/core/login_result.h"
#include "client/core/option_store.h"
#include "client/core/working_folders.h"
#include "client/model/register_client.h"
#include "client/model/register_model.h"
#include "common/schema.h"

#include <QString>

#include <memory>

namespace kantira {

class ApplicationContext {
public:
    // Accounts a privileged client can be opened with.
    enum class PrivilegedAccount { Service, Administrator };

    // `appDir` overrides the folder of the program file (the working folders
    // are made there); `admittedRole` is the role this client admits.
    explicit ApplicationContext(InstallationSettings settings, QString appDir = {},
                                UserRole admittedRole = UserRole::Provizor);
    // Releases the connection (closing any session).
    ~ApplicationContext();
    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;

    const InstallationSettings& installation() const { return m_settings; }

    // Server address and port of config.xml.
    const QString& ServerAddress() const { return m_serverAddress; }
    const QString& ServerPort() const { return m_serverPort; }
    const ClientTransport& Transport() const { return m_transport; }

    // config.xml in the current directory.
    static QString configPath();
    // Reads config.xml: missing, unreadable or incomplete gives the defaults;
    // a root without "connection" leaves the values as they were.
    void LoadConfig();
    // Writes config.xml with the values in use; false when it failed.
    bool SaveConfig();
    void UseDefaultConnection();
    // Uses this address, port and transport instead of config.xml (the
    // command-line exporter); ConnectToServer then connects without reading
    // the file.
    void SetServer(const QString& address, const QString& port, const ClientTransport& transport = {});

    // What a connection does besides the start-up's work. The two
    // administrative ones wait longer for the server.
    enum class ConnectWork {
        StartUp,
        ImportReferenceFiles, // the accounts and dictionaries of the data folder
        WriteDefaultVersion,  // the "version" option, for a new register
    };

    // Builds the model and the client (kept even when the server does not
    // answer) and asks the server for its time; when it answered,
    // AfterConnect runs, else the error says why (not reached, certificate).
    // ImportReferenceFiles rethrows the ImportError that stopped an import,
    // after closing the service session.
    RegisterResult<void> Connect(ConnectWork work);
    // Connect with the address and port already set, config.xml unread.
    RegisterResult<void> ConnectToServer(ConnectWork work);
    // Working folders, service session, the work asked for, session closed.
    void AfterConnect(ConnectWork work);
    // Opens a session of RegisterClient with the service account; NotSent
    // when the installation names none.
    RegisterResult<void> ServiceLogin();
    // The client version the server requires (option "version", created
    // with its default when missing). Read under a short service session:
    // the server answers no unsigned request, and read without a session
    // the gate would always see the default. Throws std::logic_error before
    // Connect: there is no client to ask.
    float ReadRequiredVersion();
    // A second client for the same server with the standard time-outs and a
    // session of the given account; destroying it closes that session. When
    // the account is not set or refused the client has no session; nullptr
    // before Connect.
    std::unique_ptr<RegisterClient> OpenPrivilegedClient(PrivilegedAccount account) const;
    // Releases RegisterClient (closing its session), then the model.
    void ReleaseConnection();

    // The login check: the account must exist with this client's role and no
    // end date, and the server must accept the password. On success the
    // user's own session carries every later call.
    bool CheckLogin(const QString& login, const QString& password);
    // The same check, telling a refused login from an installation whose
    // service account is missing or not this register's, and from a server
    // that does not answer, with the register's reason.
    LoginResult VerifyLogin(const QString& login, const QString& password);

    // The connection to the register; null while none is made.
    RegisterClient* connection() const { return m_client.get(); }
    const RegisterModel* tableModel() const { return m_model.get(); }
    // Options of the server for the current user's organisation; only after
    // Connect (it borrows RegisterClient).
    OptionStore serverOptions() const { return OptionStore(*m_client, m_currentMO); }

    UserRole admittedRole() const { return m_admittedRole; }
    // The logged-in user's organisation; 0 for a pharmacist.
    qint64 userOrganisation() const { return m_currentMO; }
    const WorkingFolders& folders() const { return m_folders; }
    const QString& DataDir() const { return m_folders.DataDir(); }
    const QString& ExportDir() const { return m_folders.ExportDir(); }

private:
    InstallationSettings m_settings;
    QString m_appDir;
    UserRole m_admittedRole;
    QString m_serverAddress;
    QString m_serverPort;
    ClientTransport m_transport; // HTTPS from config.xml

    std::unique_ptr<RegisterModel> m_model;
    std::unique_ptr<RegisterClient> m_client;
    WorkingFolders m_folders;
    qint64 m_currentMO = 0;
};

} // namespace kantira
