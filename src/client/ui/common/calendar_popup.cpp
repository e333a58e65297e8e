/*
 * Builds a popup frame holding a Monday-first Russian calendar and two buttons, and places it
 * under or above an anchor widget. Every way of choosing hides the popup before emitting its
 * signal, so a receiver may reopen it. The popup changes no date itself; that is left to whatever
 * is connected to datePicked, todayRequested and clearRequested.
 */
#include "client/ui/common/calendar_popup.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kantira::ui {

// Qt::Popup makes it a top-level window that closes when the user clicks outside it.
CalendarPopup::CalendarPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup),
      m_calendar(new QCalendarWidget(this)),
      m_today(new QPushButton(QStringLiteral("Сегодня"), this)),
      m_clear(new QPushButton(QStringLiteral("Очистить"), this))
{
    setFrameShape(QFrame::Box);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names in Russian whatever the session's locale (C under
    // a bare desktop would show them in English).
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_today->setObjectName(QStringLiteral("btnCalendarToday"));
    m_clear->setObjectName(QStringLiteral("btnCalendarClear"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_today);
    buttons->addWidget(m_clear);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);

    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) {
        hide();
        emit datePicked(date);
    });
    // activated covers Enter and double-click, clicked a single click; both deliver the same date.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) {
        hide();
        emit datePicked(date);
    });
    connect(m_today, &QPushButton::clicked, this, [this] {
        hide();
        emit todayRequested();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        hide();
        emit clearRequested();
    });
}

void CalendarPopup::popUp(QWidget* anchor, const QDate& date)
{
    const QDate shown = date.isValid() ? date : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    // Sized first, because its height and width decide the placement below.
    adjustSize();

    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen* screen = anchor->screen()) {
        // Keep it on the screen: above the edit when there is no room below.
        const QRect area = screen->availableGeometry();
        if (at.y() + height() > area.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
        // The std::max keeps the upper bound above the lower for a popup wider than the screen;
        // e.g. with area 0..1919, width 250 and x 1800, x becomes 1669.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
    m_calendar->setFocus();
}

} // namespace kantira::ui
