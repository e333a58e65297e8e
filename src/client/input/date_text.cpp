/*
 * Adapts the shared date text reader to a Qt locale: the short date format gives the field order
 * and separator, the short time format gives the time separator, and the reader does the rest with
 * the current year for two-digit years. DateTextToValue turns a failed read into
 * DateConversionError, and the reverse direction formats only the date part.
 */
#include "client/input/date_text.h"

#include "client/input/date_conversion_error.h"
#include "common/date_text.h"
#include "common/date_value.h"

#include <QDate>
#include <QRegularExpression>

#include <array>

namespace kantira::input {
namespace {

// Order of day, month and year in the locale's short date format.
std::array<DatePart, 3> dateOrder(const QLocale& locale)
{
    std::array<DatePart, 3> order{DatePart::Day, DatePart::Month, DatePart::Year};
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    int found = 0;
    bool seen[3] = {false, false, false};
    bool quoted = false;
    // Letters inside single quotes are literal text, so quotes toggle `quoted` and are skipped;
    // only the first d, M or y counts, e.g. "MM/dd/yyyy" gives Month, Day, Year.
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        int part = -1;
        if (c == QLatin1Char('d'))
            part = 0;
        else if (c == QLatin1Char('M'))
            part = 1;
        else if (c == QLatin1Char('y'))
            part = 2;
        if (part < 0 || seen[part])
            continue;
        seen[part] = true;
        if (found < 3)
            order[std::size_t(found)] = DatePart(part);
        ++found;
    }
    // A format lacking one of the three letters falls back to day, month, year.
    if (found != 3)
        return {DatePart::Day, DatePart::Month, DatePart::Year};
    return order;
}

// The first character of the short date format that separates two fields.
QChar dateSeparator(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    for (QChar c : format) {
        // E.g. "dd.MM.yyyy" gives "."; a format with no separator character also gives ".".
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char('.');
}

} // namespace

int ExpandTwoDigitYear(int shortYear, int currentYear) { return yearFromTwoDigits(shortYear, currentYear); }

std::optional<DateValue> ParseDateText(const QString& text, const QLocale& locale, int currentYear)
{
    DateTextFormat format;
    format.order = dateOrder(locale);
    format.separator = QString(dateSeparator(locale)).toStdString();
    format.timeSeparator = LocaleTimeSeparator(locale).toStdString();
    const std::optional<double> days = readDateText(text.toStdString(), format, currentYear);
    if (!days)
        return std::nullopt;
    return DateValue(*days);
}

DateValue DateTextToValue(const QString& text, const QLocale& locale)
{
    const std::optional<DateValue> value =
        ParseDateText(text, locale, QDate::currentDate().year());
    // The nullopt becomes an exception here, so callers that must not throw use ParseDateText.
    if (!value)
        throw DateConversionError(text);
    return *value;
}

QString DateValueToShortText(DateValue value, const QLocale& locale)
{
    if (value.isNull())
        return {};
    return locale.toString(value.toDate(), QLocale::ShortFormat);
}

QString LocaleTimeSeparator(const QLocale& locale)
{
    // Whatever stands between the hour and the minute fields of the format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour >= 0) {
        qsizetype i = hour;
        // Skips the hour letters, then collects everything up to the first m, dropping quotes:
        // "HH:mm" gives ":".
        while (i < format.size() && (format.at(i) == QLatin1Char('h') || format.at(i) == QLatin1Char('H')))
            ++i;
        QString separator;
        while (i < format.size() && format.at(i) != QLatin1Char('m')) {
            if (format.at(i) != QLatin1Char('\''))
                separator += format.at(i);
            ++i;
        }
        // An empty gap, or no minute field after the hour, falls back to ":".
        if (!separator.isEmpty() && i < format.size())
            return separator;
    }
    return QStringLiteral(":");
}

} // namespace kantira::input
