// A multi-line plain-text edit with frame colours that can turn letters into
// capitals as they are typed or pasted.
#pragma once

#include "client/ui/common/framed_control.h"

#include <QPlainTextEdit>

namespace kantira::ui {

class Memo : public QPlainTextEdit, public FramedControl {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool m_upperCase = false;
};

} // namespace kantira::ui
