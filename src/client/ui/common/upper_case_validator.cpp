#include "client/ui/common/upper_case_validator.h"

#include <algorithm>

namespace kantira::ui {

UpperCaseValidator::UpperCaseValidator(QObject* parent) : QValidator(parent) {}

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const
{
    const QString upper = input.toUpper();
    if (upper != input) {
        // A letter may grow ("ß" gives "SS"): keep the caret behind it.
        const int grown = int(upper.size() - input.size());
        input = upper;
        pos = std::clamp(pos + grown, 0, int(input.size()));
    }
    return Acceptable;
}

} // namespace kantira::ui
