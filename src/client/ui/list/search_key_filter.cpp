/*
 * Upper-cases the key before testing, so lower-case Cyrillic letters pass as their capitals and
 * Latin letters never pass; codes 8 and 13 are Backspace and carriage return.
 */
#include "client/ui/list/search_key_filter.h"

namespace kantira::ui {

std::optional<QChar> SearchKeyFilter(QChar key)
{
    const QChar up = key.toUpper();
    const char16_t c = up.unicode();
    const bool passes = c == 8 || c == 13 || c == u' ' || c == u'+' || c == u'-'
        || (c >= u'0' && c <= u'9') || c == u'Ё' || (c >= u'А' && c <= u'Я');
    if (!passes)
        return std::nullopt;
    return up;
}

} // namespace kantira::ui
