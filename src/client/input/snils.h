// SNILS, the 11-digit insurance number, shaped in the editor as
// "ddd-ddd-ddd dd": nine digits of the number and two check digits.
#pragma once

#include <QString>

namespace kantira::input {

// The characters at positions 1-3, 5-7, 9-11 and 13-14 (from 1) of `text`,
// by position only: what stands at 4, 8 and 12 is not looked at.
QString StripSnilsSeparators(const QString& text);

// The check number of the nine-digit number: the weighted sum
// (9 x digit 1 + ... + 1 x digit 9) below 100, 0 for 100 and 101, otherwise
// the sum modulo 101 with 100 turned into 0.
int SnilsCheckNumber(const QString& nineDigits);

// Whether a SNILS (with or without separators) carries a valid check number.
// Null or blank text, a number up to 001-001-998, non-digits among the first
// nine characters, or fewer than two check digits make it invalid.
bool SnilsChecksumValid(const QString& value);

// The check of the SNILS edit: the trimmed text must hold a "-" (a number
// typed without separators is refused) and its digits a valid check number.
bool SnilsFieldValid(const QString& editText);

} // namespace kantira::input
