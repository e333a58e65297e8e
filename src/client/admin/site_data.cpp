/*
 * Parses the two site data files into what the administrative actions need. Both readers go
 * through readLines, which loads the whole file as UTF-8, drops a leading BOM and turns CRLF into
 * LF before splitting; each then applies its own line rules. The seed list skips a header and
 * demands five semicolon fields, while the corrections keep every non-blank line that is not a
 * "--" comment.
 */
#include "client/admin/site_data.h"

#include <QFile>

namespace kantira::admin {
namespace {

// The file's lines as UTF-8 text without a BOM or line ends; nullopt when
// it cannot be opened.
std::optional<QStringList> readLines(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Файл данных не найден или не читается: %1").arg(path);
        return std::nullopt;
    }
    QString text = QString::fromUtf8(f.readAll());
    // Without this the first corrections statement would begin with U+FEFF.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A file ending in a newline gives a last empty element, which both readers skip as blank.
    return text.split(QLatin1Char('\n'));
}

} // namespace

std::optional<std::vector<DoctorSeedEntry>> readDoctorSeedList(const QString& path, QString* error)
{
    const std::optional<QStringList> lines = readLines(path, error);
    if (!lines)
        return std::nullopt;
    std::vector<DoctorSeedEntry> entries;
    // An empty file gives one empty line, so the result is no entries and no error.
    for (int i = 1; i < lines->size(); ++i) { // line 0 is the header
        const QString& line = lines->at(i);
        if (line.trimmed().isEmpty())
            continue;
        // Example: "5;A;B;C;D" gives MO 5 and four names; only the MO is trimmed, so spaces around
        // a name stay and must match the directory exactly.
        const QStringList f = line.split(QLatin1Char(';'));
        bool ok = false;
        const qint64 mo = f.value(0).trimmed().toLongLong(&ok);
        if (f.size() != 5 || !ok) {
            if (error)
                *error = QStringLiteral("Файл данных %1: неверная строка %2").arg(path).arg(i + 1);
            return std::nullopt;
        }
        entries.push_back({mo, f[1], f[2], f[3], f[4]});
    }
    return entries;
}

std::optional<QStringList> readCorrections(const QString& path, QString* error)
{
    const std::optional<QStringList> lines = readLines(path, error);
    if (!lines)
        return std::nullopt;
    QStringList statements;
    for (const QString& line : *lines) {
        const QString s = line.trimmed();
        // A line counts as a comment only when "--" starts it after trimming.
        if (!s.isEmpty() && !s.startsWith(QStringLiteral("--")))
            statements << s;
    }
    return statements;
}

} // namespace kantira::admin
