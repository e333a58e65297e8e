// The calendar drop-down of a date edit, with the buttons "Сегодня" and
// "Очистить" under the month.
#pragma once

#include <QDate>
#include <QFrame>

class QCalendarWidget;
class QPushButton;

namespace kantira::ui {

class CalendarPopup : public QFrame {
    Q_OBJECT
public:
    explicit CalendarPopup(QWidget* parent = nullptr);

    // Shows the month of `date` (today's when invalid) under `anchor`.
    void popUp(QWidget* anchor, const QDate& date);

    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* todayButton() const { return m_today; }
    QPushButton* clearButton() const { return m_clear; }

signals:
    void datePicked(const QDate& date);
    void todayRequested();
    void clearRequested();

private:
    QCalendarWidget* m_calendar;
    QPushButton* m_today;
    QPushButton* m_clear;
};

} // namespace kantira::ui
