/*
 * While upper case is on, typed keys are resent with upper-case text, and pasted or dropped text
 * is inserted from an upper-case copy. setText and setUpperCase convert the whole contents. Tab
 * moves focus rather than inserting a tab.
 */
#include "client/ui/common/memo.h"

#include <QKeyEvent>
#include <QMimeData>

namespace kantira::ui {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent), FramedControl(*this, QStringLiteral("QPlainTextEdit"))
{
    setTabChangesFocus(true);
}

void Memo::setText(const QString& text)
{
    setPlainText(m_upperCase ? text.toUpper() : text);
}

void Memo::setUpperCase(bool on)
{
    m_upperCase = on;
    // The text is replaced only when it changes, because setPlainText clears the undo history and
    // moves the caret.
    if (on && toPlainText() != toPlainText().toUpper())
        setPlainText(toPlainText().toUpper());
}

void Memo::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (m_upperCase && !typed.isEmpty() && typed != typed.toUpper()) {
        QKeyEvent upper(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                        event->nativeVirtualKey(), event->nativeModifiers(), typed.toUpper(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&upper);
        event->setAccepted(upper.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::insertFromMimeData(const QMimeData* source)
{
    if (m_upperCase && source && source->hasText()) {
        QMimeData upper;
        upper.setText(source->text().toUpper());
        QPlainTextEdit::insertFromMimeData(&upper);
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace kantira::ui
