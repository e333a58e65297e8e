// A single-line edit with frame colours that can turn letters into capitals.
#pragma once

#include "client/ui/common/framed_control.h"

#include <QLineEdit>

namespace kantira::ui {

class UpperCaseValidator;

class LineEdit : public QLineEdit, public FramedControl {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on);

protected:
    bool event(QEvent* event) override;

private:
    bool m_upperCase = false;
    UpperCaseValidator* m_validator = nullptr; // child of the edit

};

} // namespace kantira::ui
