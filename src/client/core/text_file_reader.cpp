/*
 * Thin Qt wrappers over the rules shared with the server. decode hands the raw bytes to
 * reference::decodeText. splitLines converts the text to UTF-8 so that reference::splitLines can
 * cut it, then turns each piece back into a QString.
 */
#include "text_file_reader.h"

#include "common/reference_files.h"

namespace kantira {

QString TextFileReader::decode(const QByteArray& bytes)
{
    return QString::fromStdString(reference::decodeText(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

QStringList TextFileReader::splitLines(const QString& text)
{
    const std::string utf8 = text.toStdString();
    QStringList lines;
    for (const std::string_view line : reference::splitLines(utf8))
        lines.append(QString::fromUtf8(line.data(), qsizetype(line.size())));
    return lines;
}

} // namespace kantira
