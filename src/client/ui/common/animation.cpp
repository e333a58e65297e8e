/*
 * Drives fades, background colour changes, slides and shakes of widgets through one helper that
 * builds a QVariantAnimation as a child of the target, named after its channel. Building one first
 * stops and schedules for deletion any direct child animation on the same channel, so at most one
 * per channel runs on a widget. A finished animation leaves the registry and deletes itself before
 * its completion action runs. Every animation starts from the widget's current value, so a new one
 * continues from wherever a cancelled one stopped.
 */
#include "client/ui/common/animation.h"

#include <QPalette>
#include <QPoint>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <array>
#include <utility>

namespace kantira::ui {

// Read when each animation is built, so a change affects only animations started later; a negative
// value runs as 0 ms.
int AnimationDuration = 300;

namespace {

// An animation is a child of its target named after the property it drives,
// so a new one finds and cancels its predecessor. Alpha, colour and position
// are separate: a shake must not leave a fading window half transparent.
const QString kAlphaChannel = QStringLiteral("kantiraAnimation.alpha");
const QString kColourChannel = QStringLiteral("kantiraAnimation.colour");
const QString kPositionChannel = QStringLiteral("kantiraAnimation.position");

// Only direct children are searched, so animations of child widgets on the same channel keep
// running. stop() emits no finished signal, so a cancelled animation's completion action does not
// run, and the cleared name keeps it out of later searches until deleteLater removes it.
void cancelAnimations(QObject* target, const QString& channel)
{
    const auto running = target->findChildren<QVariantAnimation*>(channel, Qt::FindDirectChildrenOnly);
    for (QVariantAnimation* animation : running) {
        animation->setObjectName(QString());
        animation->stop();
        animation->deleteLater();
    }
}

QVariantAnimation* prepareAnimation(QWidget* target, const QString& channel,
                                    std::function<void(const QVariant&)> apply,
                                    CompletionAction onComplete)
{
    cancelAnimations(target, channel);
    // Parented to the target and connected with the target as context, so it goes away with the
    // widget.
    auto* animation = new QVariantAnimation(target);
    animation->setObjectName(channel);
    animation->setDuration(std::max(0, AnimationDuration));
    animation->setEasingCurve(QEasingCurve::InQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, target,
                     [apply = std::move(apply)](const QVariant& value) { apply(value); });
    QObject::connect(animation, &QAbstractAnimation::finished, target,
                     [animation, onComplete = std::move(onComplete)] {
                         // Out of the registry first: the action may start a
                         // new animation on the same object.
                         animation->setObjectName(QString());
                         animation->deleteLater();
                         if (onComplete)
                             onComplete();
                     });
    return animation;
}

// start() keeps the default KeepWhenStopped policy; deletion comes from the finished handler set
// up in prepareAnimation.
QAbstractAnimation* run(QVariantAnimation* animation, const QVariant& from, const QVariant& to)
{
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
    return animation;
}

} // namespace

// Example: t = 0.5 gives 0.25; values outside 0..1 are clamped first, so 1.5 gives 1.
double easeInQuad(double t)
{
    const double clamped = std::clamp(t, 0.0, 1.0);
    return clamped * clamped;
}

int windowAlpha(const QWidget* window)
{
    return qRound(window->windowOpacity() * 255.0);
}

// Example: 128 sets opacity 128.5/255, which is stored as byte 128, so windowAlpha reads 128 back.
void setWindowAlpha(QWidget* window, int alpha)
{
    // Qt keeps the opacity as a byte and truncates: aim at the middle of the step.
    window->setWindowOpacity((std::clamp(alpha, 0, 255) + 0.5) / 255.0);
}

QAbstractAnimation* FadeTo(QWidget* form, int alpha, CompletionAction onComplete)
{
    auto* animation = prepareAnimation(
        form, kAlphaChannel, [form](const QVariant& v) { setWindowAlpha(form, v.toInt()); },
        std::move(onComplete));
    return run(animation, windowAlpha(form), std::clamp(alpha, 0, 255));
}

void SetBackgroundColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QAbstractAnimation* AnimateColour(QWidget* panel, const QColor& colour, CompletionAction onComplete)
{
    // Turned on before the first step, so the animated palette colour is painted at once.
    panel->setAutoFillBackground(true);
    auto* animation = prepareAnimation(
        panel, kColourChannel, [panel](const QVariant& v) { SetBackgroundColour(panel, v.value<QColor>()); },
        std::move(onComplete));
    return run(animation, panel->palette().color(panel->backgroundRole()), colour);
}

QAbstractAnimation* SlideControl(QWidget* control, int position, bool vertical, CompletionAction onComplete)
{
    auto* animation = prepareAnimation(
        control, kPositionChannel, [control](const QVariant& v) { control->move(v.toPoint()); },
        std::move(onComplete));
    const QPoint from = control->pos();
    // Example: a control at (10, 20) sliding vertically to 100 ends at (10, 100).
    const QPoint to = vertical ? QPoint(from.x(), position) : QPoint(position, from.y());
    return run(animation, from, to);
}

QAbstractAnimation* ShakeForm(QWidget* form)
{
    auto* animation = prepareAnimation(
        form, kPositionChannel, [form](const QVariant& v) { form->move(v.toPoint()); }, {});
    // Right, left, centre, twice; then down, up, centre, twice.
    static constexpr std::array<QPoint, 11> offsets{{
        {5, 0}, {-5, 0}, {0, 0}, {5, 0}, {-5, 0}, {0, 0},
        {0, 5}, {0, -5}, {0, 0}, {0, 5}, {0, -5},
    }};
    // Key values sit at 1/12 through 11/12 of the run, with start and end both at the origin; the
    // ease-in curve applies to the whole run, so later swings come faster. Sharing the position
    // channel with SlideControl, a shake cancels a running slide and is cancelled by one.
    const QPoint origin = form->pos();
    for (std::size_t i = 0; i < offsets.size(); ++i)
        animation->setKeyValueAt(double(i + 1) / double(offsets.size() + 1), origin + offsets[i]);
    return run(animation, origin, origin);
}

} // namespace kantira::ui
