// A single-line edit with frame colours that can turn letters into capitals
// and shape typed characters through a key filter.
#pragma once

#include "client/input/key_filters.h"
#include "client/ui/common/framed_control.h"

#include <QLineEdit>

#include <functional>

namespace kantira::ui {

class UpperCaseValidator;

class LineEdit : public QLineEdit, public FramedControl {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    // Decides on every character key (Backspace, Tab and Enter included)
    // before the edit sees it; e.g. kantira::input::SnilsKeyFilter.
    using KeyFilter = std::function<input::KeyFilterResult(const input::EditState&, QChar)>;

    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on);

    void setKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_upperCase = false;
    UpperCaseValidator* m_validator = nullptr; // child of the edit
    KeyFilter m_keyFilter;

};

} // namespace kantira::ui
