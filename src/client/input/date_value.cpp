/*
 * Converts between the day number and Qt's date and time types through the shared calendar
 * helpers; wholeDay and timeOfDay split the number into its integer and fractional parts.
 */
#include "client/input/date_value.h"

#include "common/date_value.h"

#include <cmath>

namespace kantira {

DateValue DateValue::fromDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    // A valid date's day count with no fraction, that is, midnight.
    return DateValue(double(daysFromCivil(date.year(), date.month(), date.day())));
}

DateValue DateValue::fromDateTime(const QDateTime& local)
{
    if (!local.isValid())
        return {};
    const QDate date = local.date();
    const QTime time = local.time();
    // Through the calendar form, so days before 1899 get their time right too.
    return DateValue(
        calendarToDateValue({date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()}));
}

std::optional<DateValue> DateValue::fromIso(std::string_view text)
{
    const std::optional<double> days = isoToDateValue(text);
    if (!days)
        return std::nullopt;
    return DateValue(*days);
}

DateValue DateValue::now()
{
    return fromDateTime(QDateTime::currentDateTime());
}

DateValue DateValue::today()
{
    return fromDate(QDate::currentDate());
}

DateValue DateValue::wholeDay() const
{
    return DateValue(std::trunc(m_days));
}

DateValue DateValue::timeOfDay() const
{
    // Before the epoch the fraction is negative, so its magnitude is taken: -1.25 truncates to -1,
    // leaving -0.25, returned as 0.25.
    return DateValue(std::fabs(m_days - std::trunc(m_days)));
}

QDate DateValue::toDate() const
{
    // The null check keeps the value 0 from turning into 1899-12-30.
    if (isNull())
        return {};
    const CalendarTime t = dateValueToCalendar(m_days);
    return QDate(t.year, t.month, t.day);
}

QTime DateValue::toTime() const
{
    const CalendarTime t = dateValueToCalendar(m_days);
    return QTime(t.hour, t.minute, t.second);
}

std::string DateValue::toIso() const
{
    return dateValueToIso(m_days);
}

} // namespace kantira
