// Day-based date values (days since 1899-12-30, 0 = no date) to and from Qt's
// date types, in local time.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace kantira::ui {

// 0 for an invalid date.
double dateValueFromDate(const QDate& date);
double dateValueFromDateTime(const QDateTime& local);
// The calendar day of a value; an invalid QDate for 0.
QDate dateOfValue(double value);
// The time of day of a value (its fraction).
QTime timeOfValue(double value);
// Now by the local clock, with the time of day.
double currentDateTimeValue();
// Today by the local clock, without a time.
double currentDateValue();

} // namespace kantira::ui
