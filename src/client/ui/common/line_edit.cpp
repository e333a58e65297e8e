/*
 * Forces capitals through a validator and runs character keys through an optional key filter.
 * keyPressEvent maps Backspace, Tab, Enter and printable text to one character and gives the
 * filter the text, caret and selection. It applies any rewrite, then discards, passes or replaces
 * the key.
 */
#include "client/ui/common/line_edit.h"

#include "client/ui/common/upper_case_validator.h"

#include <QEvent>
#include <QKeyEvent>

namespace kantira::ui {

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent), FramedControl(*this, QStringLiteral("QLineEdit")) {}

bool LineEdit::event(QEvent* event)
{
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::Polish) {
        // The style sheet takes over only when the edit is polished; read the
        // hints it may set (the password character) again now.
        QEvent styleChange(QEvent::StyleChange);
        changeEvent(&styleChange);
    }
    return handled;
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    QChar key;
    switch (event->key()) {
    case Qt::Key_Backspace:
        key = QChar(input::kBackspaceKey);
        break;
    case Qt::Key_Tab:
        key = QChar(input::kTabKey);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = QChar(input::kEnterKey);
        break;
    default:
        // Character keys only: caret movement, Delete and shortcuts pass.
        if (const QString typed = event->text(); !typed.isEmpty() && typed.at(0).isPrint())
            key = typed.at(0);
        break;
    }
    // With no filter, or for keys such as arrows, Delete and shortcuts that gave no character, the
    // edit handles the key unchanged.
    if (!m_keyFilter || key.isNull()) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    const int selected = int(selectedText().size());
    // With a selection the caret given is its start: text "ABCD" with "BC" selected is caret 1,
    // length 2.
    const input::EditState state{text(), selected > 0 ? selectionStart() : cursorPosition(), selected};
    const input::KeyFilterResult result = m_keyFilter(state, key);
    if (result.rewritten) {
        setText(result.state.text);
        setCursorPosition(result.state.caret);
    }
    switch (result.action) {
    case input::KeyAction::Discard:
        event->accept();
        return;
    case input::KeyAction::Pass:
        QLineEdit::keyPressEvent(event);
        return;
    // The replacement carries the filter's key as text with Key_unknown, so QLineEdit inserts that
    // character rather than acting on the original key code.
    case input::KeyAction::Replace: {
        QKeyEvent replaced(event->type(), Qt::Key_unknown, event->modifiers(), QString(result.key),
                           event->isAutoRepeat(), ushort(event->count()));
        QLineEdit::keyPressEvent(&replaced);
        event->setAccepted(replaced.isAccepted());
        return;
    }
    }
}

void LineEdit::setUpperCase(bool on)
{
    if (on == m_upperCase)
        return;
    m_upperCase = on;
    // The validator is created once as a child of the edit and reused whenever capitals are
    // switched on again.
    if (on && !m_validator)
        m_validator = new UpperCaseValidator(this);
    setValidator(on ? m_validator : nullptr);
    if (on)
        setText(text().toUpper());
}

} // namespace kantira::ui
