// Settings of the installation, shared by every user of the workstation:
// the service and administrator accounts, the default server address and
// the responsible official printed in the drug lists. Kept in "kantira.ini"
// (INI, UTF-8) beside the program run from a build, in /etc/kantira when
// installed (InstallationLayout), or in the file given with --settings;
// written by the installer, only ever read by the client:
//
//   [Server]
//   DefaultAddress=10.0.0.5
//   [ServiceAccount]
//   UserName=АДМИН
//   PasswordHashHexa=<64 hex digits: kantira-server hash-password>
//   [AdministratorAccount]
//   UserName=Admin
//   PasswordHashHexa=<64 hex digits>
//   [Reports]
//   ResponsibleOfficial=Иванова И. И.
//   [About]
//   Maker=ООО «Организация»
//   Address=214000, Город, ул. Улица, д. 1
//   Phone=+7 (000) 000-00-00
//   Email=info@example.org
//
// (INI quoting applies: straight quotation marks in a value are dropped
// unless the whole value is quoted and they are written \".)
// The user names default to the server's own accounts ("АДМИН", "Admin").
// Passwords are kept only as their PasswordHashHexa; a hash that is missing
// or not 64 hex digits leaves the account unset, and whatever needs it
// fails without a request.
#pragma once

#include <QString>
#include <QStringList>

namespace kantira {

struct AccountCredentials {
    QString userName;
    QString passwordHashHexa;
    // A user name and a well-formed hash.
    bool isSet() const { return !userName.isEmpty() && !passwordHashHexa.isEmpty(); }
};

// The site's details shown on the about page; an empty one is not set.
struct SiteDetails {
    QString maker;
    QString address;
    QString phone;
    QString email;
};

class InstallationSettings {
public:
    static inline const QString FileName = QStringLiteral("kantira.ini");

    // Nothing set: the user names are the defaults, there are no passwords.
    InstallationSettings() = default;
    // Reads the file; a missing file or key leaves the setting empty.
    static InstallationSettings load(const QString& path);
    // The file of the running program's layout.
    static QString defaultPath();
    // Why an existing file cannot be read (one line naming it), empty when
    // it can or does not exist: load() then gives empty settings.
    static QString readProblem(const QString& path);
    // The file named by "--settings FILE" or "--settings=FILE" among the
    // program's arguments (the first is the program), else `defaultFile`.
    // Lets several registers be run side by side from one program.
    static QString pathFromArguments(const QStringList& arguments, const QString& defaultFile);

    const AccountCredentials& serviceAccount() const { return m_service; }
    const AccountCredentials& administratorAccount() const { return m_administrator; }
    const QString& defaultServerAddress() const { return m_defaultServerAddress; }
    const QString& responsibleOfficial() const { return m_responsibleOfficial; }
    const SiteDetails& site() const { return m_site; }

    // For tests and tools that build settings in memory.
    void setServiceAccount(const AccountCredentials& a) { m_service = normalised(a); }
    void setAdministratorAccount(const AccountCredentials& a) { m_administrator = normalised(a); }
    void setDefaultServerAddress(const QString& a) { m_defaultServerAddress = a; }
    void setResponsibleOfficial(const QString& n) { m_responsibleOfficial = n; }
    void setSiteDetails(const SiteDetails& d) { m_site = d; }

    // True for 64 hexadecimal digits.
    static bool isPasswordHash(const QString& text);

private:
    // Drops a malformed hash, lower-cases a good one.
    static AccountCredentials normalised(AccountCredentials a);

    AccountCredentials m_service{QStringLiteral("АДМИН"), {}};
    AccountCredentials m_administrator{QStringLiteral("Admin"), {}};
    QString m_defaultServerAddress;
    QString m_responsibleOfficial;
    SiteDetails m_site;
};

} // namespace kantira
