/*
 * Reads and writes the connection settings of config.xml with Qt's streaming XML classes. read
 * walks the whole document while counting element depth: the root is depth 1, the first connection
 * element under it depth 2, and its first ip, port, https and cacert children depth 3. The result
 * is classified by status, which LoadConfig turns into the values or defaults it uses. write
 * produces the same layout through QSaveFile, so the previous file stays in place when writing
 * fails.
 */
#include "config_file.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace kantira {

ConfigFile::Content ConfigFile::read(const QString& path)
{
    Content content;
    QFile file(path);
    // A missing file returns the Content exactly as default-constructed.
    if (!file.exists())
        return content;
    if (!file.open(QIODevice::ReadOnly)) {
        content.status = Status::Unreadable;
        return content;
    }

    // Read the whole document so that a file that is not well-formed is
    // refused as a whole, wherever the fault lies.
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool connectionSeen = false;
    bool inConnection = false;
    std::optional<QString> ip, port, https, caCertificate;
    std::optional<QString>* current = nullptr; // the ip or port being read
    int currentDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // Only the first connection element at depth 2 is read; later ones are ignored even
            // when complete.
            if (depth == 2 && !connectionSeen && xml.name() == QLatin1String("connection")) {
                connectionSeen = true;
                inConnection = true;
            } else if (depth == 3 && inConnection && !current) {
                // Each field takes only its first occurrence; a repeated ip or port is skipped.
                if (xml.name() == QLatin1String("ip") && !ip)
                    current = &ip;
                else if (xml.name() == QLatin1String("port") && !port)
                    current = &port;
                else if (xml.name() == QLatin1String("https") && !https)
                    current = &https;
                else if (xml.name() == QLatin1String("cacert") && !caCertificate)
                    current = &caCertificate;
                if (current) {
                    *current = QString();
                    currentDepth = depth;
                }
            }
        } else if (xml.isEndElement()) {
            // Text is gathered only at the field's own depth: <ip>a<b>x</b>c</ip> gives "ac".
            if (current && depth == currentDepth)
                current = nullptr;
            if (depth == 2)
                inConnection = false;
            --depth;
        } else if (xml.isCharacters() && current && depth == currentDepth) {
            // The element's own text; text of nested elements is not its value.
            **current += xml.text();
        }
    }
    // A fault anywhere in the document, even after the connection element, makes the whole file
    // Unreadable.
    if (xml.hasError()) {
        content.status = Status::Unreadable;
        return content;
    }
    if (!connectionSeen) {
        content.status = Status::NoConnection;
        return content;
    }
    // ip and port are taken untrimmed, unlike https and cacert below.
    if (!ip || !port) {
        content.status = Status::Incomplete;
        return content;
    }
    content.status = Status::Ok;
    content.address = *ip;
    content.port = *port;
    if (https) {
        // Example: " TRUE " gives true; "on", "2" or an empty value give false.
        const QString on = https->trimmed().toLower();
        content.https = on == QLatin1String("1") || on == QLatin1String("true") || on == QLatin1String("yes");
    }
    if (caCertificate)
        content.caCertificate = caCertificate->trimmed();
    return content;
}

bool ConfigFile::write(const QString& path, const QString& address, const QString& port, bool https,
                       const QString& caCertificate)
{
    // QSaveFile writes to a temporary file and puts it in place of the old one only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("config"));
    xml.writeStartElement(QStringLiteral("connection"));
    xml.writeTextElement(QStringLiteral("ip"), address);
    xml.writeTextElement(QStringLiteral("port"), port);
    // cacert is written only with https on, so a certificate kept while https is off is not saved.
    if (https) {
        xml.writeTextElement(QStringLiteral("https"), QStringLiteral("1"));
        if (!caCertificate.isEmpty())
            xml.writeTextElement(QStringLiteral("cacert"), caCertificate);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        // Discards the temporary file, leaving the previous config.xml as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace kantira
