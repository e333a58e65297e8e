#pragma once

// Reads a written .xls back with xlrd (through xls_dump.py) so that the
// tests judge the files by an independent reader, not by our own parser.

#include <QJsonObject>
#include <QString>

namespace kantira::reports::test {

// The JSON of xls_dump.py; fails the current test when the reader fails.
QJsonObject readWithXlrd(const QString& fileName, bool firstSheetOnly = true);

// Sheet n (from 0) and one of its cells ("B7"), empty objects when absent.
QJsonObject sheetOf(const QJsonObject& dump, int n = 0);
QJsonObject cellOf(const QJsonObject& dump, const QString& name, int sheet = 0);

QString shippedTemplate(const QString& name);  // a template shipped in data/
QString fixturePath(const QString& name);      // a test workbook in tests/data/xls

}  // namespace kantira::reports::test
