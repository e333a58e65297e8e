/*
 * Converts between Qt's local date and time types and day-count date values. Full date-times are
 * built through the calendar form so that their time of day comes out right. An invalid Qt date or
 * date-time becomes 0, and 0 becomes an invalid QDate.
 */
#include "client/ui/common/qt_date_value.h"

#include "common/date_value.h"

namespace kantira::ui {

double dateValueFromDate(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return double(daysFromCivil(date.year(), date.month(), date.day()));
}

double dateValueFromDateTime(const QDateTime& local)
{
    if (!local.isValid())
        return 0;
    const QDate date = local.date();
    const QTime time = local.time();
    // Through the calendar form, so days before 1899 get their time right too.
    return calendarToDateValue({date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()});
}

QDate dateOfValue(double value)
{
    // 0 means no date, so it gives an invalid QDate rather than a calendar day.
    if (value == 0)
        return {};
    const CalendarTime t = dateValueToCalendar(value);
    return QDate(t.year, t.month, t.day);
}

QTime timeOfValue(double value)
{
    const CalendarTime t = dateValueToCalendar(value);
    return QTime(t.hour, t.minute, t.second);
}

double currentDateTimeValue()
{
    return dateValueFromDateTime(QDateTime::currentDateTime());
}

double currentDateValue()
{
    return dateValueFromDate(QDate::currentDate());
}

} // namespace kantira::ui
