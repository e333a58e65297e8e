/*
 * Reads the installation INI file into accounts, the server address, the responsible official and
 * the site details. load first asks readProblem whether an existing file can be opened, then reads
 * each key through QSettings. iniText rejoins values that QSettings split at commas, and
 * normalised keeps only well-formed hashes. pathFromArguments picks which file to read.
 */
#include "installation_settings.h"

#include "installation_layout.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <QSettings>

namespace kantira {

namespace {

// QSettings reads an unquoted value holding commas as a list of texts.
QString iniText(const QVariant& v)
{
    // A value "a, b" comes back from QSettings as the list ["a", "b"] and is rejoined as "a, b".
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
}

} // namespace

bool InstallationSettings::isPasswordHash(const QString& text)
{
    // Upper-case digits pass here; normalised lower-cases them afterwards.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

AccountCredentials InstallationSettings::normalised(AccountCredentials a)
{
    // Trimming comes before the check, so a hash with surrounding blanks still counts.
    a.passwordHashHexa = a.passwordHashHexa.trimmed();
    if (!isPasswordHash(a.passwordHashHexa))
        a.passwordHashHexa.clear();
    else
        a.passwordHashHexa = a.passwordHashHexa.toLower();
    return a;
}

InstallationSettings InstallationSettings::load(const QString& path)
{
    InstallationSettings s;
    // A missing file is silent and gives the defaults.
    if (!QFileInfo::exists(path))
        return s;
    if (const QString problem = readProblem(path); !problem.isEmpty()) {
        // Otherwise every login is refused without a word.
        qWarning("kantira: %s", qUtf8Printable(problem));
        return s;
    }
    QSettings ini(path, QSettings::IniFormat);
    const auto account = [&ini](const QString& group, const QString& defaultName) {
        AccountCredentials a;
        // The default name applies only when the key is absent; a present but empty UserName gives
        // an empty name, and isSet is then false.
        a.userName = iniText(ini.value(group + QStringLiteral("/UserName"), defaultName));
        a.passwordHashHexa = ini.value(group + QStringLiteral("/PasswordHashHexa")).toString();
        return normalised(a);
    };
    s.m_service = account(QStringLiteral("ServiceAccount"), QStringLiteral("АДМИН"));
    s.m_administrator = account(QStringLiteral("AdministratorAccount"), QStringLiteral("Admin"));
    s.m_defaultServerAddress = iniText(ini.value(QStringLiteral("Server/DefaultAddress")));
    s.m_responsibleOfficial = iniText(ini.value(QStringLiteral("Reports/ResponsibleOfficial")));
    const auto about = [&ini](const char* key) {
        // Only the About values are trimmed.
        return iniText(ini.value(QStringLiteral("About/") + QLatin1String(key))).trimmed();
    };
    s.m_site = {about("Maker"), about("Address"), about("Phone"), about("Email")};
    return s;
}

QString InstallationSettings::readProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile file(path);
    // A folder is reported as such before any open attempt; otherwise the text comes from the
    // failed open.
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the installation settings %1: %2%3")
            .arg(info.absoluteFilePath(), info.isDir() ? QStringLiteral("a folder") : file.errorString(),
                 // Installed, the file is root:kantira 0640.
                 info.group() == QLatin1String("kantira") ? QStringLiteral(" (add the user to the group kantira)")
                                                          : QString());
    return {};
}

QString InstallationSettings::defaultPath()
{
    return InstallationLayout::current().settingsFile();
}

QString InstallationSettings::pathFromArguments(const QStringList& arguments, const QString& defaultFile)
{
    const QString option = QStringLiteral("--settings");
    // Starting at 1 skips the program name, and the first match wins. A trailing "--settings" with
    // no value is passed over and the search goes on.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == option && i + 1 < arguments.size())
            return arguments[i + 1];
        if (a.startsWith(option + QLatin1Char('=')))
            return a.mid(option.size() + 1);
    }
    return defaultFile;
}

} // namespace kantira
