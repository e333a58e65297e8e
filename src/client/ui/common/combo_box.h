// A combo box with frame colours that can turn its text into capitals: the
// typed text of an editable one, and the items of any.
#pragma once

#include "client/ui/common/framed_control.h"

#include <QComboBox>

namespace kantira::ui {

class UpperCaseValidator;

class ComboBox : public QComboBox, public FramedControl {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    bool upperCase() const { return m_upperCase; }
    // Call after setEditable: the validator goes on the line edit.
    void setUpperCase(bool on);

private:
    void upperCaseItems(int first, int last);

    bool m_upperCase = false;
    UpperCaseValidator* m_validator = nullptr; // child of the combo box
};

} // namespace kantira::ui
