// Turns every letter of an edit's text into a capital as it is typed or pasted.
#pragma once

#include <QValidator>

namespace kantira::ui {

class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    explicit UpperCaseValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};

} // namespace kantira::ui
