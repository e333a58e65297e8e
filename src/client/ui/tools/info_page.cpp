/*
 * Builds a read-only text box with its own context menu of two copy actions. ShowCaseInformation
 * empties the box, puts the caret at the start and shows it.
 */
#include "client/ui/tools/info_page.h"

#include <QAction>
#include <QMenu>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kantira::ui {

InfoPage::InfoPage(QWidget* parent) : ShellPage("tsInfo", parent)
{
    auto* info = new QVBoxLayout(this);
    info->setContentsMargins(0, 0, 0, 0);
    mInfo = new QTextEdit(this);
    mInfo->setObjectName(QStringLiteral("mInfo"));
    mInfo->setReadOnly(true);
    mInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    info->addWidget(mInfo);
    auto* pmContex = new QMenu(this);
    pmContex->setObjectName(QStringLiteral("pmContex"));
    QAction* miCopySelected = pmContex->addAction(QStringLiteral("Копировать"));
    miCopySelected->setObjectName(QStringLiteral("miCopySelected"));
    QAction* miCopyAll = pmContex->addAction(QStringLiteral("Копировать все"));
    miCopyAll->setObjectName(QStringLiteral("miCopyAll"));
    connect(miCopySelected, &QAction::triggered, mInfo, &QTextEdit::copy);
    // Copy all selects the whole text first and leaves it selected afterwards.
    connect(miCopyAll, &QAction::triggered, this, [this] {
        mInfo->selectAll();
        mInfo->copy();
    });
    // The requested point is in viewport coordinates, so it is mapped from the viewport, not from
    // the text edit, to place the menu under the mouse.
    connect(mInfo, &QWidget::customContextMenuRequested, this,
            [this, pmContex](const QPoint& at) { pmContex->popup(mInfo->viewport()->mapToGlobal(at)); });
}

void InfoPage::ShowCaseInformation()
{
    mInfo->clear();
    mInfo->moveCursor(QTextCursor::Start);
    mInfo->show();
}

} // namespace kantira::ui
