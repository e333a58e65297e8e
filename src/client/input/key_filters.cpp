/*
 * Both filters look only at the edit's text, caret and selection and the pressed key, and return
 * the action with a possibly rewritten state; the SNILS filter inserts and removes separators
 * itself.
 */
#include "client/input/key_filters.h"

namespace kantira::input {
namespace {

constexpr int kSnilsFullLength = 14;

bool isControlKey(QChar c)
{
    return c.unicode() == kBackspaceKey || c.unicode() == kTabKey || c.unicode() == kEnterKey;
}

bool isSnilsSeparator(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('-'); }

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

KeyFilterResult keep(const EditState& edit, QChar key, KeyAction action)
{
    return KeyFilterResult{action, key, edit, false};
}

} // namespace

KeyFilterResult DiagnosisCodeKeyFilter(const EditState& edit, QChar key)
{
    if (isControlKey(key))
        return keep(edit, key, KeyAction::Pass);
    const qsizetype length = edit.text.size();
    // With the whole text about to be replaced, only a letter may start the code.
    if (length == edit.selection) // empty, or all of it selected
        return keep(edit, key, key.isLetter() ? KeyAction::Pass : KeyAction::Discard);

    // A text starting with a letter refuses a second letter and any key before that letter;
    // otherwise digits are refused.
    if (edit.text.at(0).isLetter()) {
        if (key.isLetter() || edit.caret == 0)
            return keep(edit, key, KeyAction::Discard);
    } else if (key.isDigit()) {
        return keep(edit, key, KeyAction::Discard);
    }

    if (key.isLetter())
        return keep(edit, key, KeyAction::Pass);
    // E.g. text "A12" with the caret at its end: a typed digit arrives as ".".
    if (length == 3 && edit.caret == 3)
        return keep(edit, QLatin1Char('.'), KeyAction::Replace);
    return keep(edit, key, key.isDigit() ? KeyAction::Pass : KeyAction::Discard);
}

KeyFilterResult SnilsKeyFilter(const EditState& edit, QChar key)
{
    const int caret = edit.caret;
    if (key.unicode() == kBackspaceKey) {
        // E.g. "123-4" with the caret at 5: the cut leaves "123" with the caret at 3, and the key
        // is discarded because the filter has already deleted.
        if (caret >= 2 && caret - 2 < edit.text.size() && isSnilsSeparator(edit.text.at(caret - 2))) {
            EditState cut{edit.text.left(caret - 2), caret - 2, 0};
            return KeyFilterResult{KeyAction::Discard, key, cut, true};
        }
        return keep(edit, key, KeyAction::Pass);
    }
    if (key.unicode() == kTabKey || key.unicode() == kEnterKey)
        return keep(edit, key, KeyAction::Pass);
    if (edit.text.size() >= kSnilsFullLength || !isAsciiDigit(key))
        return keep(edit, key, KeyAction::Discard);

    QString separator;
    // Typing at caret 3, 7 or 11 first appends the separator, so "123" followed by "4" becomes
    // "123-4".
    if (caret == 3 || caret == 7)
        separator = QStringLiteral("-");
    else if (caret == 11)
        separator = QStringLiteral(" ");
    if (separator.isEmpty())
        return keep(edit, key, KeyAction::Pass);
    const QString text = edit.text + separator;
    return KeyFilterResult{KeyAction::Pass, key, EditState{text, int(text.size()), 0}, true};
}

} // namespace kantira::input
