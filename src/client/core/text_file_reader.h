// Text files of the reference import (the rules are shared with the server:
// common/reference_files.h): the encoding chosen by a byte-order
// mark (UTF-8, UTF-16LE, UTF-16BE), otherwise the Windows Cyrillic ANSI code
// page (windows-1251); lines ended by CR LF, LF or CR.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kantira {

class TextFileReader {
public:
    static QString decode(const QByteArray& bytes);
    // A line break after the last line adds no line.
    static QStringList splitLines(const QString& text);
};

} // namespace kantira
