#include "client/ui/common/line_edit.h"

#include "client/ui/common/upper_case_validator.h"

#include <QEvent>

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

void LineEdit::setUpperCase(bool on)
{
    if (on == m_upperCase)
        return;
    m_upperCase = on;
    if (on && !m_validator)
        m_validator = new UpperCaseValidator(this);
    setValidator(on ? m_validator : nullptr);
    if (on)
        setText(text().toUpper());
}

} // namespace kantira::ui
