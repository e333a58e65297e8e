/*
 * Reads date texts into date values, either in ISO form or in the locale's short date order, with
 * an optional time after the first blank, and turns date values back into the locale's short date
 * text. ParseDateText cuts off the time and tries the ISO pattern first. Failing that, it matches
 * three fields whose order and separator come from the locale's short format through dateOrder and
 * dateSeparator. It expands two-digit years with ExpandTwoDigitYear and reads the time with
 * readTime, and it converts only what isValidCalendarTime accepts. DateTextToValue supplies the
 * current year and turns a failed read into DateConversionError.
 */
#include "client/sql/date_text.h"

#include "client/sql/date_conversion_error.h"
#include "client/sql/text_trim.h"
#include "common/date_value.h"

#include <QDate>
#include <QRegularExpression>

#include <array>

namespace kantira::sql {
namespace {

enum class Part { Day, Month, Year };

// Order of day, month and year in the locale's short date format.
std::array<Part, 3> dateOrder(const QLocale& locale)
{
    // Day, month, year is the default order, and it is also what comes back when the format does
    // not name all three parts.
    std::array<Part, 3> order{Part::Day, Part::Month, Part::Year};
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    int found = 0;
    bool seen[3] = {false, false, false};
    bool quoted = false;
    for (QChar c : format) {
        // Text between single quotes is literal in a Qt date format, so its letters are not
        // fields; each quote toggles that state.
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
        // Repeated letters such as "dd" or "yyyy" name one field, so only the first letter of each
        // part counts: "dd.MM.yyyy" gives Day, Month, Year and "M/d/yy" gives Month, Day, Year.
        if (part < 0 || seen[part])
            continue;
        seen[part] = true;
        if (found < 3)
            order[std::size_t(found)] = Part(part);
        ++found;
    }
    // A format that lacks one of the parts, for example one with no year letter (found is 2),
    // falls back to day, month, year.
    if (found != 3)
        return {Part::Day, Part::Month, Part::Year};
    return order;
}

// The first character of the short date format that separates two fields.
QChar dateSeparator(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    for (QChar c : format) {
        // This takes the first character that is neither a letter nor a quote, for example '/' in
        // "M/d/yy" or ' ' in "d MMM yyyy".
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char('.');
}

bool readTime(const QString& text, const QString& localeSeparator, CalendarTime& t)
{
    // The hour has one or two digits and the minutes two, with optional two-digit seconds, each
    // group parted by one non-digit. "9:05" gives 9 h 5 min 0 s and "14:05:30" gives 30 s.
    static const QRegularExpression kTime(QStringLiteral("^([0-9]{1,2})([^0-9])([0-9]{2})(?:([^0-9])([0-9]{2}))?$"));
    const QRegularExpressionMatch m = kTime.match(text);
    if (!m.hasMatch())
        return false;
    const auto separatorOk = [&](const QString& s) {
        return s.isEmpty() || s == QLatin1String(":") || s == localeSeparator;
    };
    // Each separator must be ':' or the locale's own; an absent seconds group captures nothing and
    // passes.
    if (!separatorOk(m.captured(2)) || !separatorOk(m.captured(4)))
        return false;
    // No range is checked here; the whole calendar time goes through isValidCalendarTime in
    // ParseDateText afterwards.
    t.hour = m.captured(1).toInt();
    t.minute = m.captured(3).toInt();
    t.second = m.capturedLength(5) > 0 ? m.captured(5).toInt() : 0;
    return true;
}

} // namespace

int ExpandTwoDigitYear(int shortYear, int currentYear)
{
    // back is (currentYear − shortYear) mod 100 kept in 0..99, so the result is the latest year
    // ending in shortYear that is not after currentYear. In 2024, 24 gives 2024, 25 gives 1925 and
    // 99 gives 1999.
    const int back = ((currentYear - shortYear) % 100 + 100) % 100;
    return currentYear - back;
}

std::optional<double> ParseDateText(const QString& text, const QLocale& locale, int currentYear)
{
    const QString trimmed = TrimLowCodes(text);
    // The text splits at the first space into date and time: "01.02.2024 10:30" gives "01.02.2024"
    // and "10:30". The time is trimmed again so that extra blanks between the two parts do not
    // fail.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? trimmed : trimmed.left(blank);
    const QString timePart = blank < 0 ? QString() : TrimLowCodes(trimmed.mid(blank + 1));

    CalendarTime t;
    // The ISO pattern wins whatever the locale: "2024-3-7" reads as 7 March 2024.
    static const QRegularExpression kIso(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression kLocal(
        QStringLiteral("^([0-9]{1,4})([^0-9])([0-9]{1,4})([^0-9])([0-9]{1,4})$"));
    if (const QRegularExpressionMatch iso = kIso.match(datePart); iso.hasMatch()) {
        t.year = iso.captured(1).toInt();
        t.month = iso.captured(2).toInt();
        t.day = iso.captured(3).toInt();
    } else {
        const QRegularExpressionMatch m = kLocal.match(datePart);
        if (!m.hasMatch())
            return std::nullopt;
        const QString separator = m.captured(2);
        // Both separators must be the same character, so "01.02/2024" is refused.
        if (separator != m.captured(4))
            return std::nullopt;
        const QChar sep = separator.at(0);
        // The locale's separator is accepted, and so are full stop, slash and hyphen under any
        // locale.
        if (sep != dateSeparator(locale) && sep != QLatin1Char('.') && sep != QLatin1Char('/') &&
            sep != QLatin1Char('-'))
            return std::nullopt;
        // The fields are assigned in the locale's order. "03/04/2024" is 3 April under a day-first
        // format and 4 March under "M/d/yyyy".
        const std::array<Part, 3> order = dateOrder(locale);
        const QString fields[3] = {m.captured(1), m.captured(3), m.captured(5)};
        for (std::size_t i = 0; i < 3; ++i) {
            const int value = fields[i].toInt();
            switch (order[i]) {
            case Part::Day:
                // A day or month of three or four digits is refused.
                if (fields[i].size() > 2)
                    return std::nullopt;
                t.day = value;
                break;
            case Part::Month:
                if (fields[i].size() > 2)
                    return std::nullopt;
                t.month = value;
                break;
            case Part::Year:
                // A year of one or two digits is expanded from the current year ("5.6.24" in 2024
                // gives 2024); longer years stand as written.
                t.year = fields[i].size() <= 2 ? ExpandTwoDigitYear(value, currentYear) : value;
                break;
            }
        }
    }
    // A time is read only when something followed the blank, and a time that cannot be read fails
    // the whole text.
    if (!timePart.isEmpty() && !readTime(timePart, LocaleTimeSeparator(locale), t))
        return std::nullopt;
    // The patterns accept any digits, for example "31.02.2024" or "99.99.99", so the range of
    // every field rests on this check.
    if (!isValidCalendarTime(t))
        return std::nullopt;
    return calendarToDateValue(t);
}

double DateTextToValue(const QString& text, const QLocale& locale)
{
    // The current year is read at each call, so the two-digit year rule follows the clock.
    const std::optional<double> value =
        ParseDateText(text, locale, QDate::currentDate().year());
    if (!value)
        throw DateConversionError(text);
    return *value;
}

QString DateValueToShortText(double value, const QLocale& locale)
{
    // A value of 0 stands for no date and gives empty text.
    if (value == 0)
        return {};
    const CalendarTime t = dateValueToCalendar(value);
    // Only the day, month and year are used; any time of day in the value is dropped.
    return locale.toString(QDate(t.year, t.month, t.day), QLocale::ShortFormat);
}

QString LocaleTimeSeparator(const QLocale& locale)
{
    // Whatever stands between the hour and the minute fields of the format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (hour >= 0) {
        qsizetype i = hour;
        while (i < format.size() && (format.at(i) == QLatin1Char('h') || format.at(i) == QLatin1Char('H')))
            ++i;
        QString separator;
        while (i < format.size() && format.at(i) != QLatin1Char('m')) {
            if (format.at(i) != QLatin1Char('\''))
                separator += format.at(i);
            ++i;
        }
        // A separator is returned only when something stood between the hour letters and an 'm'
        // that follows them. "HHmm" or a format without minutes falls back to ":".
        if (!separator.isEmpty() && i < format.size())
            return separator;
    }
    return QStringLiteral(":");
}

} // namespace kantira::sql
