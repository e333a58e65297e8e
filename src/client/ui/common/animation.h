// Animations of windows and controls. Each one runs from the object's current
// value to its target over AnimationDuration with a quadratic ease-in, first
// cancelling the animation already running on the same object and property,
// and runs its completion action once when it reaches the target.
#pragma once

#include <QColor>

#include <functional>

class QAbstractAnimation;
class QWidget;

namespace kantira::ui {

// Milliseconds every animation lasts; set at start-up.
extern int AnimationDuration;

using CompletionAction = std::function<void()>;

// The share of the way from start to target at elapsed fraction t (0..1).
double easeInQuad(double t);

// Alpha-blend value (0..255) of a top-level window.
int windowAlpha(const QWidget* window);
void setWindowAlpha(QWidget* window, int alpha);

// Each returns the started animation, owned by the target and deleted when it
// ends or is cancelled.
QAbstractAnimation* FadeTo(QWidget* form, int alpha, CompletionAction onComplete = {});
// Animates the background colour (palette Window role) of a panel.
QAbstractAnimation* AnimateColour(QWidget* panel, const QColor& colour, CompletionAction onComplete = {});

// Paints the widget's background in `colour` at once (what AnimateColour
// changes over time).
void SetBackgroundColour(QWidget* widget, const QColor& colour);
// vertical: the top edge moves to `position`, else the left edge; size stays.
QAbstractAnimation* SlideControl(QWidget* control, int position, bool vertical, CompletionAction onComplete = {});
// Two horizontal and two vertical swings of 5 px; ends where it started.
QAbstractAnimation* ShakeForm(QWidget* form);

} // namespace kantira::ui
