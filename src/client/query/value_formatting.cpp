/*
 * Turns date values and date texts into the reports' dd.mm.yyyy form, and builds the organisation
 * and creation-period conditions for report queries. Dates are broken down with
 * dateValueToCalendar. The period bounds are converted from the user's zone to UTC and packed with
 * packTime, so they compare with the packed Created values.
 */
#include "client/query/value_formatting.h"

#include "client/input/date_conversion_error.h"
#include "client/input/date_text.h"
#include "client/query/inline_parameter.h"
#include "common/date_value.h"
#include "common/packed_time.h"

#include <QDateTime>


namespace kantira::query {

QString FormatDateValue(bool withTime, DateValue value, const QLocale& locale)
{
    if (value.isNull())
        return QString::fromUtf16(kNoDateWord);
    // Seconds are never shown; the time part is hour and minute only.
    const CalendarTime t = dateValueToCalendar(value.days());
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(t.day, 2, 10, QLatin1Char('0'))
                       .arg(t.month, 2, 10, QLatin1Char('0'))
                       .arg(t.year, 4, 10, QLatin1Char('0'));
    if (withTime) {
        text += QStringLiteral(" %1%2%3")
                    .arg(t.hour, 2, 10, QLatin1Char('0'))
                    .arg(input::LocaleTimeSeparator(locale))
                    .arg(t.minute, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString FormatNow(bool withTime, const QLocale& locale)
{
    return FormatDateValue(withTime, DateValue::now(), locale);
}

QString FormatDateText(const QString& text, bool withTime, const QLocale& locale)
{
    if (text.isEmpty())
        return {};
    DateValue value;
    // A capital T marks ISO text; anything else is read as a regional date text.
    if (text.contains(QLatin1Char('T'), Qt::CaseSensitive)) {
        const std::optional<DateValue> iso = DateValue::fromIso(text.toStdString());
        if (!iso)
            throw input::DateConversionError(text);
        value = *iso;
    } else {
        value = input::DateTextToValue(text, locale);
    }
    return FormatDateValue(withTime, value, locale);
}

QString MOCondition(int mo, int currentMO)
{
    // An mo of 0 means none chosen: MOCondition(0, 12) gives "r.mo = :(12):".
    return QStringLiteral("r.mo = ") + InlineInteger(mo != 0 ? mo : currentMO);
}

namespace {

// The packed UTC time of a local date-time of `zone`.
std::uint64_t packedUtc(const QDateTime& local)
{
    // Milliseconds are dropped; packTime gets the UTC calendar fields down to the second.
    const QDateTime utc = local.toUTC();
    CalendarTime t;
    t.year = utc.date().year();
    t.month = utc.date().month();
    t.day = utc.date().day();
    t.hour = utc.time().hour();
    t.minute = utc.time().minute();
    t.second = utc.time().second();
    return packTime(t);
}

QDateTime localDateTime(const CalendarTime& t, const QTimeZone& zone)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), zone);
}

} // namespace

QString CreatedBetween(DateValue dateFrom, DateValue dateTo, const QTimeZone& zone)
{
    // No date keeps its packed 0 as the lower bound: nothing lies below it.
    const std::uint64_t from =
        dateFrom.isNull() ? 0 : packedUtc(localDateTime(dateValueToCalendar(dateFrom.days()), zone));
    // Adding a day in the zone and stepping back one second gives the day's last second, even when
    // a clock change makes the day 23 or 25 hours long. In a zone three hours ahead of UTC, day
    // D's bound is D 20:59:59 UTC.
    CalendarTime lastDay = dateValueToCalendar(dateTo.wholeDay().days());
    lastDay.hour = lastDay.minute = lastDay.second = 0;
    const QDateTime nextMidnight = localDateTime(lastDay, zone).addDays(1);
    const std::uint64_t to = packedUtc(nextMidnight.addSecs(-1));
    return QStringLiteral("r.Created BETWEEN ") + InlineUnsigned(from) + QStringLiteral(" AND ") +
           InlineUnsigned(to);
}

} // namespace kantira::query
