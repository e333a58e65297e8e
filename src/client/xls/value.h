#pragma once

// A cell's value as formulas see it: empty, number, text, boolean or error.

#include <QString>

#include <cstdint>

namespace kantira::xls {

struct CellValue {
    enum class Type { Empty, Number, Text, Bool, Error };
    // BIFF8 error codes.
    enum ErrorCode : std::uint8_t {
        Null = 0x00, DivZero = 0x07, Value = 0x0F, Ref = 0x17, Name = 0x1D, Num = 0x24, NA = 0x2A
    };

    Type type = Type::Empty;
    double number = 0;  // also the boolean (0/1) and the error code
    QString text;

    static CellValue fromNumber(double v) { return {Type::Number, v, {}}; }
    static CellValue fromText(QString s) { return {Type::Text, 0, std::move(s)}; }
    static CellValue fromBool(bool b) { return {Type::Bool, b ? 1.0 : 0.0, {}}; }
    static CellValue fromError(std::uint8_t code) { return {Type::Error, static_cast<double>(code), {}}; }

    bool isError() const { return type == Type::Error; }
    std::uint8_t errorNumber() const { return static_cast<std::uint8_t>(number); }
};

}  // namespace kantira::xls
