/*
 * Turns date text in the locale's short date format, with an optional time, into a day value.
 * orderOf reads the positions of day, month and year and the separator from the locale's format
 * string. number reads each digit field, timeFraction turns the time into a part of a day, and
 * expandTwoDigitYear settles short years against today's year. The result is daysFromCivil of the
 * date plus that part of a day.
 */
#include "date_text.h"

#include "common/date_value.h"

#include <QStringList>

namespace kantira {

namespace {

// The number held by all-digit text of 1..maxDigits characters, else -1.
int number(const QString& s, int maxDigits)
{
    // Signs and blanks are refused, like any text that is empty or too long: with maxDigits 2,
    // "123" gives -1, so no three-digit day or month gets through.
    if (s.isEmpty() || s.size() > maxDigits)
        return -1;
    int v = 0;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // At most four digits are ever allowed, so v stays below 10000.
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// The default order (day.month.year with '.') is kept when the format does not give three distinct
// letters.
struct DateOrder {
    QChar separator = QLatin1Char('.');
    // Positions 0..2 of day, month and year in the format.
    int day = 0, month = 1, year = 2;
};

// "dd.MM.yyyy" gives letters "dmy" and separator '.'; "M/d/yy" gives "mdy" and '/', so month is 0,
// day 1 and year 2. Only the first character that is not a letter, a blank or a quote becomes the
// separator.
DateOrder orderOf(const QString& format)
{
    DateOrder o;
    QString letters;
    bool separatorFound = false;
    for (const QChar c : format) {
        const QChar lower = c.toLower();
        if (lower == QLatin1Char('d') || lower == QLatin1Char('m') || lower == QLatin1Char('y')) {
            // Only adjacent repeats collapse, so "d.m.d" gives "dmd" and then fails the check for
            // a missing letter.
            if (letters.isEmpty() || letters.back() != lower)
                letters += lower;
        } else if (!separatorFound && !c.isSpace() && c != QLatin1Char('\'')) {
            o.separator = c;
            separatorFound = true;
        }
    }
    // A format with other than three letters keeps the default order; three letters without all of
    // d, m and y also fall back to it.
    if (letters.size() == 3) {
        o.day = int(letters.indexOf(QLatin1Char('d')));
        o.month = int(letters.indexOf(QLatin1Char('m')));
        o.year = int(letters.indexOf(QLatin1Char('y')));
        if (o.day < 0 || o.month < 0 || o.year < 0)
            return DateOrder{};
    }
    return o;
}

// "12:30" gives (12*3600 + 30*60) / 86400 = 0.5208…, with seconds taken as 0; one part or more
// than three parts is refused.
std::optional<double> timeFraction(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const int h = number(parts[0], 2);
    const int m = number(parts[1], 2);
    const int s = parts.size() == 3 ? number(parts[2], 2) : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return (h * 3600 + m * 60 + s) / 86400.0;
}

} // namespace

// For year 19 with 2 digits in 2018: century 2000, full 2019 > 2018, so 1919. Year 18 stays 2018,
// and year 5 gives 2005.
int expandTwoDigitYear(int year, int digits, int currentYear)
{
    if (digits > 2)
        return year;
    const int century = currentYear - currentYear % 100;
    int full = century + year % 100;
    if (full > currentYear)
        full -= 100;
    return full;
}

// Trace for a Russian locale in 2018: "31.12.18 12:00" splits at the blank, so fraction 0.5 and
// parts 31, 12, 18, which gives 2018-12-31 + 0.5. A bad time after the blank refuses the whole
// text.
std::optional<double> parseShortDateTime(const QString& text, const QLocale& locale, const QDate& today)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString datePart = trimmed;
    double fraction = 0;
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        datePart = trimmed.left(blank);
        const std::optional<double> t = timeFraction(trimmed.mid(blank + 1).trimmed());
        if (!t)
            return std::nullopt;
        fraction = *t;
    }
    // Text written with a different separator than the locale's splits into one part and is
    // refused.
    const DateOrder order = orderOf(locale.dateFormat(QLocale::ShortFormat));
    const QStringList parts = datePart.split(order.separator);
    int day = -1, month = -1, year = -1;
    if (parts.size() == 3) {
        day = number(parts[order.day], 2);
        month = number(parts[order.month], 2);
        year = number(parts[order.year], 4);
        if (year >= 0)
            year = expandTwoDigitYear(year, int(parts[order.year].size()), today.year());
    } else if (parts.size() == 2) {
        // Day and month in the format's order, this year.
        const bool dayFirst = order.day < order.month;
        day = number(parts[dayFirst ? 0 : 1], 2);
        month = number(parts[dayFirst ? 1 : 0], 2);
        year = today.year();
    } else {
        return std::nullopt;
    }
    // QDate::isValid refuses 31.02 and month 0; year < 1 refuses a year 0 written with three or
    // four digits, such as "0000".
    if (day < 0 || month < 0 || year < 0 || !QDate::isValid(year, month, day) || year < 1)
        return std::nullopt;
    return double(daysFromCivil(year, month, day)) + fraction;
}

} // namespace kantira
