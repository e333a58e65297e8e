#pragma once

// An Excel 97-2003 (.xls, BIFF8) workbook opened from a template: the first
// sheet can be edited, everything else in the file is written back as it was
// read. There is deliberately no way to build a workbook from nothing: every
// report starts from a prepared template.

#include <QString>
#include <QStringList>

#include <memory>

namespace kantira::reports {

class XlsSheet;

class XlsWorkbook {
public:
    enum OpenResult {
        Opened = 1,
        CannotRead = -1,       // missing, locked, no permission
        NotWorkbook = -2,      // not a compound file, or no workbook stream in it
        Unsupported = -3,      // older BIFF, encrypted, first sheet not a worksheet
        Damaged = -4,          // records that cannot be read
    };

    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    int open(const QString& fileName);
    bool isOpen() const;

    QStringList sheetNames() const;
    // The first sheet of the list; nullptr before a successful open.
    XlsSheet* firstSheet();

    // Writes a temporary file beside fileName and renames it over fileName,
    // so a failed save leaves any earlier file untouched.
    bool save(const QString& fileName);

    QString errorString() const;

private:
    class Data;
    std::unique_ptr<Data> d_;
};

}  // namespace kantira::reports
