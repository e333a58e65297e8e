#pragma once

// The one shape of every failure of the workbook engine, from the compound
// file up to the workbook: a code (the numbers of Workbook::open) and a
// message. Qt-free, so the compound-file layer can return it too.

#include <string>
#include <utility>

namespace kantira::xls {

struct Error {
    enum class Code {
        None = 1,          // no failure
        CannotRead = -1,   // missing, locked, no permission
        NotWorkbook = -2,  // not a compound file, or no workbook stream in it
        Unsupported = -3,  // older BIFF, encrypted, first sheet not a worksheet
        Damaged = -4,      // records that cannot be read
        CannotWrite = -5,  // the file or its folder cannot be written
        NotOpen = -6,      // nothing to save
    };

    Code code = Code::None;
    std::string message;  // UTF-8; empty when nothing failed

    bool occurred() const { return code != Code::None; }
    static Error of(Code code, std::string message) { return Error{code, std::move(message)}; }
};

}  // namespace kantira::xls
