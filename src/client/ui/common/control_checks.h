// The widget side of the input checks: each control is read into the pure
// check of the validation run, and its frame painted with the verdict.
#pragma once

#include "client/input/validation_run.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <functional>

class QWidget;

namespace kantira::ui {

// What the check needs to know of a control; controls named in
// `optionalNames` may stay empty.
input::ControlState controlStateOf(const QWidget* control, const QStringList& optionalNames);

// Checks and colours each control in order; today is the local date. True
// exactly when no control of the run, this check's or an earlier one's, has
// been found invalid.
bool CheckControls(input::ValidationRun& run, const QList<QWidget*>& controls, bool allowFuture,
                   const QStringList& optionalNames = {});
bool CheckControls(input::ValidationRun& run, const QList<QWidget*>& controls, bool allowFuture,
                   const QStringList& optionalNames, DateValue today);

// Checks the SNILS edit (any QLineEdit) and colours its frame.
bool CheckSnilsField(input::ValidationRun& run, QWidget* edit);

// Runs the diagnosis lookup again (it colours the edit), then records the edit
// when its frame came out invalid.
bool CheckDiagnosisField(input::ValidationRun& run, QWidget* edit, const std::function<void()>& lookup);

// The control of the run's FirstInvalidControl among the children of `form`;
// null when none was recorded or no child has that name.
QWidget* FirstInvalidControl(const input::ValidationRun& run, const QWidget* form);

} // namespace kantira::ui
