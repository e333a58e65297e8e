/*
 * Makes a named flat push button that never takes keyboard focus, so a click leaves the focus
 * where it was.
 */
#include "client/ui/common/flat_button.h"

#include <QPushButton>

namespace kantira::ui {

QPushButton* flatButton(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace kantira::ui
