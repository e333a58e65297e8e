/*
 * Checks a SNILS by recomputing the check number from its nine-digit number and comparing it with
 * the last two digits; the edit's text is trimmed and stripped of separators first.
 */
#include "client/input/snils.h"

#include "client/input/text_trim.h"

namespace kantira::input {
namespace {

// Numbers up to 001-001-998 were never issued and carry no check number.
constexpr int kFirstCheckedNumber = 1001999;

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

QString StripSnilsSeparators(const QString& text)
{
    return text.mid(0, 3) + text.mid(4, 3) + text.mid(8, 3) + text.mid(12, 2);
}

int SnilsCheckNumber(const QString& nineDigits)
{
    int sum = 0;
    // Weights run from 9 down to 1: "112233445" sums to 95, so its check number is 95.
    for (int i = 0; i < 9 && i < nineDigits.size(); ++i)
        sum += (nineDigits.at(i).unicode() - u'0') * (9 - i);
    if (sum < 100)
        return sum;
    if (sum == 100 || sum == 101)
        return 0;
    // E.g. a sum of 205 gives 3, and 201 gives 100, which is turned into 0.
    const int check = sum % 101;
    return check == 100 ? 0 : check;
}

bool SnilsChecksumValid(const QString& value)
{
    if (value.isNull() || TrimLowCodes(value).isEmpty())
        return false;
    // Without any "-" the text is read as eleven bare digits from its start.
    const QString text = value.contains(QLatin1Char('-')) ? StripSnilsSeparators(value) : value;
    if (text.size() < 11)
        return false;
    int number = 0;
    for (int i = 0; i < 9; ++i) {
        if (!isAsciiDigit(text.at(i)))
            return false;
        number = number * 10 + (text.at(i).unicode() - u'0');
    }
    if (number < kFirstCheckedNumber)
        return false;
    if (!isAsciiDigit(text.at(9)) || !isAsciiDigit(text.at(10)))
        return false;
    // Characters past the eleventh are not looked at.
    const int given = (text.at(9).unicode() - u'0') * 10 + (text.at(10).unicode() - u'0');
    return given == SnilsCheckNumber(text);
}

bool SnilsFieldValid(const QString& editText)
{
    const QString text = TrimLowCodes(editText);
    return !text.isEmpty() && text.contains(QLatin1Char('-')) &&
           SnilsChecksumValid(StripSnilsSeparators(text));
}

} // namespace kantira::input
