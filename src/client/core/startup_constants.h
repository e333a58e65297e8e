// Program-wide constants of the start-up: the title, the client version and
// how a version is written.
#pragma once

#include "common/schema.h"

#include <QString>

namespace kantira {

// Name of the program, of the single-instance guard and start of the titles.
inline const QString ApplicationTitle = QStringLiteral("Кантира");

// Compared with the version the server requires; shown in the main title.
inline constexpr float ClientVersion = 2.4f;

// The account role this client admits: the pharmacists' client.
inline constexpr UserRole ClientRole = UserRole::Provizor;

// Port used when config.xml gives none.
inline const QString DefaultServerPort = QStringLiteral("8068");

// The value rounded to three significant digits, fixed-point with two
// decimals and a full stop whatever the regional settings: 2.4 -> "2.40",
// 2.456 -> "2.46", 12.34 -> "12.30".
QString VersionText(float value);
// " v" + VersionText(value).
QString VersionSuffix(float value);

// The version gate: a client may run when its version is at least the one
// the server requires, both as single-precision numbers; a required version
// that is no number (NaN) admits none.
inline bool ClientVersionAccepted(float requiredVersion, float clientVersion = ClientVersion)
{
    return clientVersion >= requiredVersion;
}

} // namespace kantira
