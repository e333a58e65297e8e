/*
 * Moves a start index and an end index past characters of code 0..32 on each side; an all-blank
 * text gives an empty string.
 */
#include "client/input/text_trim.h"

namespace kantira::input {

QString TrimLowCodes(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace kantira::input
