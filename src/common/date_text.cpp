/*
 * Turns date text typed by people into a day-based date value. The text is trimmed and split at
 * its first blank into a date and an optional time. ISO year-month-day is tried first, then the
 * format's field order with a two-digit-year rule. After reading the optional time, validity is
 * checked with isValidCalendarTime and the result is converted with calendarToDateValue. The
 * helpers advance a shared index i on success, so each caller stops at the first read that fails.
 */
#include "common/date_text.h"

#include "common/date_value.h"

namespace kantira {
namespace {

// Bytes are compared as unsigned, so UTF-8 bytes of 128 and above are never trimmed.
std::string_view trimmedLowCodes(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of 1..max ASCII digits at `i`; false when there is none or too many.
bool digits(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, std::string_view& run)
{
    // All digits are consumed even when there are too many, so a run of five digits fails instead
    // of being split.
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    run = s.substr(start, i - start);
    return run.size() >= min && run.size() <= max;
}

// One character that is not a digit (a whole UTF-8 sequence).
bool nonDigit(std::string_view s, std::size_t& i, std::string_view& ch)
{
    if (i >= s.size() || isDigit(s[i]))
        return false;
    std::size_t n = 1;
    // Continuation bytes (10xxxxxx) are taken along, so a multi-byte separator counts as one
    // character.
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
        ++n;
    ch = s.substr(i, n);
    i += n;
    return true;
}

int number(std::string_view run)
{
    int v = 0;
    for (const char c : run)
        v = v * 10 + (c - '0');
    return v;
}

bool readTime(std::string_view text, std::string_view formatSeparator, CalendarTime& t)
{
    std::size_t i = 0;
    std::string_view h, m, sec, sep1, sep2;
    // The hour takes one or two digits and the minutes exactly two; when anything follows, it must
    // be a separator plus two-digit seconds that end the text, so "9:305" and "9:30:15x" fail.
    if (!digits(text, i, 1, 2, h) || !nonDigit(text, i, sep1) || !digits(text, i, 2, 2, m))
        return false;
    if (i < text.size() && (!nonDigit(text, i, sep2) || !digits(text, i, 2, 2, sec) || i != text.size()))
        return false;
    // sep2 stays empty when there are no seconds.
    const auto separatorOk = [&](std::string_view s) { return s.empty() || s == ":" || s == formatSeparator; };
    if (!separatorOk(sep1) || !separatorOk(sep2))
        return false;
    t.hour = number(h);
    t.minute = number(m);
    t.second = sec.empty() ? 0 : number(sec);
    return true;
}

} // namespace

int yearFromTwoDigits(int shortYear, int currentYear)
{
    // The +100 keeps the remainder non-negative: with a current year of 2018, "19" gives (1999 %
    // 100) = 99 years back, 1919, and "5" gives 13 back, 2005.
    const int back = ((currentYear - shortYear) % 100 + 100) % 100;
    return currentYear - back;
}

std::optional<double> readDateText(std::string_view text, const DateTextFormat& format, int currentYear)
{
    const std::string_view trimmed = trimmedLowCodes(text);
    // Only a space splits date from time, and the time may have extra blanks around it.
    const std::size_t blank = trimmed.find(' ');
    const std::string_view datePart = trimmed.substr(0, blank);
    const std::string_view timePart =
        blank == std::string_view::npos ? std::string_view() : trimmedLowCodes(trimmed.substr(blank + 1));

    CalendarTime t;
    std::size_t i = 0;
    std::string_view f[3], sep1, sep2;
    // ISO needs a four-digit year and two hyphens; each ++i, always non-zero here, steps over a
    // hyphen inside the chain.
    const bool iso = digits(datePart, i, 4, 4, f[0]) && i < datePart.size() && datePart[i] == '-' &&
                     ++i && digits(datePart, i, 1, 2, f[1]) && i < datePart.size() && datePart[i] == '-' &&
                     ++i && digits(datePart, i, 1, 2, f[2]) && i == datePart.size();
    if (iso) {
        t.year = number(f[0]);
        t.month = number(f[1]);
        t.day = number(f[2]);
    } else {
        // The failed ISO attempt moved i, so reading starts again at 0.
        i = 0;
        if (!digits(datePart, i, 1, 4, f[0]) || !nonDigit(datePart, i, sep1) || !digits(datePart, i, 1, 4, f[1]) ||
            !nonDigit(datePart, i, sep2) || !digits(datePart, i, 1, 4, f[2]) || i != datePart.size())
            return std::nullopt;
        // Both separators must be the same, so "1.2/2020" is rejected.
        if (sep1 != sep2)
            return std::nullopt;
        if (sep1 != format.separator && sep1 != "." && sep1 != "/" && sep1 != "-")
            return std::nullopt;
        for (std::size_t k = 0; k < 3; ++k) {
            const int value = number(f[k]);
            // The format decides which field is which; day and month allow at most two digits,
            // while a year of three or four digits is taken as written. With D.M.Y, "3.4.21" in
            // 2024 gives 2021-04-03.
            switch (format.order[k]) {
            case DatePart::Day:
                if (f[k].size() > 2)
                    return std::nullopt;
                t.day = value;
                break;
            case DatePart::Month:
                if (f[k].size() > 2)
                    return std::nullopt;
                t.month = value;
                break;
            case DatePart::Year: t.year = f[k].size() <= 2 ? yearFromTwoDigits(value, currentYear) : value; break;
            }
        }
    }
    if (!timePart.empty() && !readTime(timePart, format.timeSeparator, t))
        return std::nullopt;
    // Impossible dates such as 31.02 are rejected only here.
    if (!isValidCalendarTime(t))
        return std::nullopt;
    return calendarToDateValue(t);
}

} // namespace kantira
