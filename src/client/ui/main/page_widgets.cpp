/*
 * Factory helpers for the main window's pages: each one creates a child of the given parent, names
 * it, and gives it one look, such as a background colour, a pixel-sized font, or a flat button
 * that never takes keyboard focus.
 */
#include "client/ui/main/page_widgets.h"

#include "client/ui/common/animation.h"

#include <QFrame>
#include <QPushButton>

namespace kantira::ui {

QFrame* colouredPanel(QWidget* parent, const QColor& colour, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    SetBackgroundColour(p, colour);
    return p;
}

QFont pixelFont(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

QPushButton* flatButton(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace kantira::ui
