/*
 * Runs xls_dump.py with the system python3 on a written workbook and returns the top-level JSON
 * object it prints, failing the current test when the script times out, exits non-zero or prints
 * text that does not parse. sheetOf and cellOf walk that dump through its "sheets" array and each
 * sheet's "cells" object. The two path helpers join a name onto folders fixed by build-time
 * macros.
 */
#include "xls_reader.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace kantira::reports::test {

QJsonObject readWithXlrd(const QString& fileName, bool firstSheetOnly)
{
    QProcess reader;
    QStringList args{QStringLiteral(KANTIRA_SOURCE_DIR "/tests/client/xls/xls_dump.py"), fileName};
    if (firstSheetOnly)
        args << QStringLiteral("--first");
    reader.start(QStringLiteral("/usr/bin/python3"), args);
    // The wait is capped at 120000 ms, two minutes; a run still going then leaves finished false,
    // which the check below reports.
    const bool finished = reader.waitForFinished(120000);
    // The output is read even after a failed run, so the caller still gets an object, empty when
    // the text is not a JSON object.
    const QByteArray out = reader.readAllStandardOutput();
    EXPECT_TRUE(finished && reader.exitCode() == 0)
        << "xlrd could not read " << fileName.toStdString() << ": "
        << reader.readAllStandardError().toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

QJsonObject sheetOf(const QJsonObject& dump, int n)
{
    return dump.value(u"sheets").toArray().at(n).toObject();
}

QJsonObject cellOf(const QJsonObject& dump, const QString& name, int sheet)
{
    return sheetOf(dump, sheet).value(u"cells").toObject().value(name).toObject();
}

QString shippedTemplate(const QString& name)
{
    return QStringLiteral(KANTIRA_SOURCE_DIR "/data/") + name;
}

QString fixturePath(const QString& name)
{
    return QStringLiteral(KANTIRA_TEST_DATA_DIR "/xls/") + name;
}

}  // namespace kantira::reports::test
