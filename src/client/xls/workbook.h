#pragma once

// An Excel 97-2003 (.xls, BIFF8) workbook opened from a template: the first
// sheet can be edited, everything else in the file is written back as it was
// read. There is deliberately no way to build a workbook from nothing: every
// report starts from a prepared template.

#include "client/xls/error.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kantira::xls {

class Sheet;

class Workbook {
public:
    // The numbers open() gives: the codes of Error.
    enum OpenResult {
        Opened = int(Error::Code::None),
        CannotRead = int(Error::Code::CannotRead),
        NotWorkbook = int(Error::Code::NotWorkbook),
        Unsupported = int(Error::Code::Unsupported),
        Damaged = int(Error::Code::Damaged),
    };

    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // An OpenResult; error() tells more when it is not Opened.
    int open(const QString& fileName);
    bool isOpen() const;

    QStringList sheetNames() const;
    // The first sheet of the list; nullptr before a successful open.
    Sheet* firstSheet();

    // Writes a temporary file beside fileName and renames it over fileName,
    // so a failed save leaves any earlier file untouched. False on failure,
    // error() then says why (CannotWrite, NotOpen).
    bool save(const QString& fileName);

    // The failure of the last open() or save(); code None after a success.
    const Error& error() const;
    // Its message.
    QString errorString() const;

private:
    class Contents;
    std::unique_ptr<Contents> m_contents;
};

}  // namespace kantira::xls
