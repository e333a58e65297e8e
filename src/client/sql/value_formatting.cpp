/*
 * Writes date values as fixed "dd.mm.yyyy" texts with optional hours and minutes, reformats the
 * date texts of query results, and builds the SQL conditions the reports use to restrict by
 * organisation and by creation time. FormatNow and FormatDateText both make a date value first and
 * end in FormatDateValue. CreatedBetween turns both bounds into packed times and inlines them
 * through the inline-parameter helpers.
 */
#include "client/sql/value_formatting.h"

#include "client/sql/date_conversion_error.h"
#include "client/sql/date_text.h"
#include "client/sql/inline_parameter.h"
#include "common/date_value.h"
#include "common/packed_time.h"

#include <QDateTime>

#include <cmath>

namespace kantira::sql {

QString FormatDateValue(bool withTime, double value, const QLocale& locale)
{
    // 0 means no date, not a day of the calendar.
    if (value == 0)
        return QString::fromUtf16(kNoDateWord);
    const CalendarTime t = dateValueToCalendar(value);
    // The layout is fixed whatever the locale's date order: 7 March 2024 at 14:05 gives
    // "07.03.2024 14:05". Seconds are never written.
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(t.day, 2, 10, QLatin1Char('0'))
                       .arg(t.month, 2, 10, QLatin1Char('0'))
                       .arg(t.year, 4, 10, QLatin1Char('0'));
    if (withTime) {
        text += QStringLiteral(" %1%2%3")
                    .arg(t.hour, 2, 10, QLatin1Char('0'))
                    .arg(LocaleTimeSeparator(locale))
                    .arg(t.minute, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString FormatNow(bool withTime, const QLocale& locale)
{
    const QDateTime now = QDateTime::currentDateTime();
    CalendarTime t;
    t.year = now.date().year();
    t.month = now.date().month();
    t.day = now.date().day();
    t.hour = now.time().hour();
    t.minute = now.time().minute();
    t.second = now.time().second();
    return FormatDateValue(withTime, calendarToDateValue(t), locale);
}

QString FormatDateText(const QString& text, bool withTime, const QLocale& locale)
{
    if (text.isEmpty())
        return {};
    double value = 0;
    // A capital T marks ISO date-time text, read by isoToDateValue. Anything else goes through the
    // regional reading, which itself still accepts "2024-03-07".
    if (text.contains(QLatin1Char('T'), Qt::CaseSensitive)) {
        const std::optional<double> iso = isoToDateValue(text.toStdString());
        if (!iso)
            throw DateConversionError(text);
        value = *iso;
    } else {
        value = DateTextToValue(text, locale);
    }
    return FormatDateValue(withTime, value, locale);
}

QString MOCondition(int mo, int currentMO)
{
    // An mo of 0 means the current organisation.
    return QStringLiteral("r.mo = ") + InlineInteger(mo != 0 ? mo : currentMO);
}

QString CreatedBetween(double dateFrom, double dateTo)
{
    // The time of dateTo is dropped and set to 23:59:59, so its whole day falls inside. dateFrom
    // keeps any time it carries.
    CalendarTime last = dateValueToCalendar(std::trunc(dateTo));
    last.hour = 23;
    last.minute = 59;
    last.second = 59;
    return QStringLiteral("r.Created BETWEEN ") + InlineUnsigned(dateValueToPackedTime(dateFrom)) +
           QStringLiteral(" AND ") + InlineUnsigned(packTime(last));
}

} // namespace kantira::sql
