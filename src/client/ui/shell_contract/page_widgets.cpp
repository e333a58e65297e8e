/*
 * Small widget helpers for the main window and its pages: a named frame painted with
 * SetBackgroundColour, pixel-sized fonts resolved through uiFont, and Tab access for flat buttons.
 * A focus filter underlines a button's caption while it holds the focus and removes the underline
 * when it loses it.
 */
#include "client/ui/shell_contract/page_widgets.h"

#include "client/ui/common/animation.h"
#include "client/ui/common/font_fallback.h"

#include <QEvent>
#include <QFrame>
#include <QPushButton>

namespace kantira::ui {

namespace {

class FocusUnderline : public QObject {
public:
    using QObject::QObject;

    // Acts only on focus changes and returns false, so the button still receives every event,
    // including the focus events themselves.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
            auto* button = static_cast<QWidget*>(watched);
            QFont f = button->font();
            f.setUnderline(type == QEvent::FocusIn);
            button->setFont(f);
        }
        return false;
    }
};

} // namespace

QFrame* colouredPanel(QWidget* parent, const QColor& colour, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    SetBackgroundColour(p, colour);
    return p;
}

QFont pixelFont(const QString& family, int pixels)
{
    // The dialogs' rule: a stand-in family where this one is missing.
    return uiFont(family, pixels);
}

QFont bodyFont()
{
    return pixelFont(QStringLiteral("Tahoma"), 15);
}

void reachableByTab(QPushButton* button)
{
    button->setFocusPolicy(Qt::TabFocus);
    // The filter is parented to the button, so it is deleted together with the button.
    button->installEventFilter(new FocusUnderline(button));
}

} // namespace kantira::ui
