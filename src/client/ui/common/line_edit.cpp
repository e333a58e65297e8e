#include "client/ui/common/line_edit.h"

#include "client/ui/common/upper_case_validator.h"

namespace kantira::ui {

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent), FramedControl(*this, QStringLiteral("QLineEdit")) {}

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
