/*
 * Reads list-result values for the reports: lenient integers, treatment codes as words, and date
 * texts as date values. One parser serves both UTF-16 and UTF-8 text through a character-code
 * accessor. The word tables are 1-based, and any value outside them gives an empty string.
 */
#include "client/reports/report_values.h"

#include "client/input/date_conversion_error.h"
#include "client/input/date_text.h"

#include <limits>

namespace kantira::reports {
namespace {

template <typename Text, typename CharOf>
long long readInteger(const Text& text, CharOf charOf)
{
    const auto size = static_cast<long long>(text.size());
    long long i = 0;
    while (i < size && charOf(text[i]) <= 32)
        ++i;
    bool negative = false;
    if (i < size && (charOf(text[i]) == '-' || charOf(text[i]) == '+')) {
        negative = charOf(text[i]) == '-';
        ++i;
        // Only spaces are skipped after the sign, unlike the wider skip before it, so "  -  5"
        // reads as -5.
        while (i < size && charOf(text[i]) == ' ')
            ++i;
    }
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < size; ++i) {
        const unsigned c = charOf(text[i]);
        if (c < '0' || c > '9')
            break;
        const int digit = static_cast<int>(c - '0');
        // If value exceeds (kMax - digit) / 10, one more digit would pass kMax, so the value stays
        // at kMax for all later digits. A minus sign then gives -kMax, not the minimum.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

QString word(long long value, std::initializer_list<const char16_t*> words)
{
    // E.g. DecodeLechMesto(2) takes the second word, while 0, 3 or a negative value gives the
    // empty string.
    if (value < 1 || value > static_cast<long long>(words.size()))
        return {};
    return QString::fromUtf16(*(words.begin() + (value - 1)));
}

}  // namespace

long long ReadReportInteger(QStringView text)
{
    return readInteger(text, [](QChar c) { return static_cast<unsigned>(c.unicode()); });
}

long long ReadReportInteger(std::string_view utf8)
{
    return readInteger(utf8, [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); });
}

QString DecodeLechHar(long long value)
{
    return word(value, {u"РАДИКАЛЬНОЕ", u"ПАЛЛИАТИВНОЕ", u"СИМПТОМАТИЧЕСКОЕ", u"ОБСЛЕДОВАНИЕ"});
}

QString DecodeLechMesto(long long value)
{
    return word(value, {u"АМБУЛАТОРНО", u"СТАЦИОНАРНО"});
}

QString DecodeLechMetod(long long value)
{
    return word(value, {u"ХИРУРГИЧЕСКОЕ", u"ЛУЧЕВОЕ", u"ЛЕКАРСТВЕННОЕ", u"КОМБИНИРОВАННОЕ", u"КОМПЛЕКСНОЕ"});
}

DateValue ReadDateValue(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Only a capital T selects the ISO path; a lowercase t goes to the regional conversion.
    if (text.contains(QLatin1Char('T'), Qt::CaseSensitive)) {
        const std::optional<DateValue> iso = DateValue::fromIso(text.toStdString());
        if (!iso)
            throw input::DateConversionError(text);
        return *iso;
    }
    return input::DateTextToValue(text);
}

}  // namespace kantira::reports
