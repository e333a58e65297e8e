// config.xml: the server's address and port, and whether to reach it over
// HTTPS (only our own server offers it).
//   <config><connection><ip>host</ip><port>8068</port>
//     [<https>1</https> [<cacert>file.pem</cacert>]]</connection></config>
#pragma once

#include <QString>

namespace kantira {

class ConfigFile {
public:
    enum class Status {
        Ok,           // connection with ip and port: address and port are set
        Missing,      // no file
        Unreadable,   // cannot be opened or is not well-formed XML
        NoConnection, // the root has no child "connection"
        Incomplete,   // "connection" lacks "ip" or "port"
    };
    struct Content {
        Status status = Status::Missing;
        QString address;
        QString port;
        bool https = false;    // <https> of 1, true or yes
        QString caCertificate; // <cacert>: PEM file the server's certificate must chain to;
                               // empty: the system's trusted authorities
    };

    // Reads the file. Texts are taken as they stand (no trimming, no check
    // of form); anything beyond the two elements is ignored.
    static Content read(const QString& path);
    // Replaces the file atomically with the two values (and the HTTPS ones
    // when HTTPS is on); false when it could not be written.
    static bool write(const QString& path, const QString& address, const QString& port,
                      bool https = false, const QString& caCertificate = {});
};

} // namespace kantira
