#pragma once

// How the reports read the values of a list result: integers leniently,
// the treatment fields as the words the editor shows, dates as report texts.

#include "client/input/date_value.h"

#include <QString>
#include <QStringView>

#include <string_view>

namespace kantira::reports {

// Skips leading characters with codes up to 32, takes one optional sign
// ("-" or "+", optionally followed by blanks), then the decimal digits up to
// the first non-digit; no digit at all gives 0. Saturates instead of
// overflowing.
long long ReadReportInteger(QStringView text);
long long ReadReportInteger(std::string_view utf8);

// The treatment fields of a case as words; "" for a value without one.
QString DecodeLechHar(long long value);    // character of treatment, 1..4
QString DecodeLechMesto(long long value);  // place of treatment, 1..2
QString DecodeLechMetod(long long value);  // method of treatment, 1..5

// A date text of a list result as a date value: no date for the empty text, ISO
// 8601 when it holds a capital T, the regional conversion otherwise. Throws
// input::DateConversionError when the text is not a date.
DateValue ReadDateValue(const QString& text);

}  // namespace kantira::reports
