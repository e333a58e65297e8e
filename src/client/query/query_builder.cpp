/*
 * Builds pieces of SQL text: the year list and the year test on a packed time, WHERE/AND joining,
 * order toggling, per-word prefix like conditions and date equality. Values enter the text through
 * the inline-parameter helpers. A date is rendered as ISO text with milliseconds, so julianday on
 * the server can compare it with stored dates in either form.
 */
#include "client/query/query_builder.h"

#include "client/query/inline_parameter.h"
#include "client/input/text_trim.h"
#include "common/date_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kantira::query {
namespace {

// The date value as "yyyy-mm-ddThh:nn:ss.zzzZ", taken as it stands: no
// conversion between local and universal time.
QString isoWithMilliseconds(DateValue date)
{
    // The integer part is the day and the fraction the time of day, rounded to whole milliseconds.
    // A fraction that rounds to 86400000 ms moves to the next day (away from zero) with time
    // 00:00:00.000.
    const double value = date.days();
    const double dayPart = std::trunc(value);
    auto ms = std::int64_t(std::llround(std::fabs(value - dayPart) * 86400000.0));
    double day = dayPart;
    if (ms >= 86400000) {
        ms -= 86400000;
        day += value < 0 ? -1 : 1;
    }
    const CalendarTime calendar = dateValueToCalendar(day);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(calendar.year, 4, 10, QLatin1Char('0'))
        .arg(calendar.month, 2, 10, QLatin1Char('0'))
        .arg(calendar.day, 2, 10, QLatin1Char('0'))
        .arg(int(ms / 3600000), 2, 10, QLatin1Char('0'))
        .arg(int(ms / 60000 % 60), 2, 10, QLatin1Char('0'))
        .arg(int(ms / 1000 % 60), 2, 10, QLatin1Char('0'))
        .arg(int(ms % 1000), 3, 10, QLatin1Char('0'));
}

} // namespace

QStringList ReportingYears(int currentYear)
{
    // 2015 to 2018 are the positions 1 to 4 that sites have stored.
    constexpr int kFirstYear = 2015;
    constexpr int kLastStoredYear = 2018;
    QStringList years{QString::fromUtf16(kAllYears)};
    // With currentYear 2024 the list is the all-years item, then 2015 to 2024; with 2016 it still
    // runs to 2018, so stored positions stay valid.
    for (int y = kFirstYear; y <= std::max(currentYear, kLastStoredYear); ++y)
        years << QString::number(y);
    return years;
}

QString TimeLogYearEquals(const QString& field, const QString& year)
{
    return field + QLatin1String(" >> 6+6+5+5+4 & 4095 ") + QLatin1String(" = ") + year;
}

QString AddYearCondition(const QString& base, const QString& year)
{
    // Only the exact kAllYears text drops the condition; any other text is put in unquoted.
    if (year == QStringView(kAllYears))
        return base;
    QString result = base;
    if (!base.isEmpty())
        result += QLatin1String(" AND ");
    return result + TimeLogYearEquals(QStringLiteral("r.Created"), year);
}

QString WhereClause(const QString& condition)
{
    if (input::TrimLowCodes(condition).isEmpty())
        return {};
    return QLatin1String(" WHERE ") + condition;
}

QString AppendCondition(const QString& sql, const QString& condition)
{
    if (condition.isEmpty())
        return sql;
    const bool hasWhere = sql.toLower().contains(QLatin1String("where"));
    return sql + (hasWhere ? QLatin1String(" AND ") : QLatin1String(" WHERE ")) + condition;
}

QString ToggleOrder(const QString& current, const QString& orderTemplate)
{
    // Case-sensitive: " ORDER BY r.id ASC" turns to DESC, but a lower-case " asc", "" or a DESC
    // order turns to ASC.
    const QString word = current.endsWith(QLatin1String(" ASC"), Qt::CaseSensitive)
                             ? QStringLiteral("DESC")
                             : QStringLiteral("ASC");
    QString result = orderTemplate;
    return result.replace(QLatin1Char('?'), word);
}

QString LikePrefixCondition(const QString& field, const QString& word)
{
    return field + QLatin1String(" like ") + InlineText(word + QLatin1Char('%'));
}

QString WordsCondition(const QString& text, const QStringList& fields)
{
    // Each blank ends a word, so a trailing blank adds no word of its own.
    QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    QString result;
    const qsizetype count = std::min(words.size(), fields.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            result += QLatin1String(" AND ");
        result += LikePrefixCondition(fields.at(i), words.at(i));
    }
    return result;
}

QString DateCondition(const QString& field, DateValue date)
{
    // The leading " AND " requires the caller's text to hold a WHERE clause already.
    if (date.isNull())
        return QLatin1String(" AND ") + field + QLatin1String(" = '' ");
    // Stored dates are ISO text with or without a time part; comparing the
    // instants finds the row whichever of the two forms the server wrote.
    return QLatin1String(" AND julianday(") + field + QLatin1String(") = julianday(") +
           InlineText(isoWithMilliseconds(date)) + QLatin1String(") ");
}

} // namespace kantira::query
