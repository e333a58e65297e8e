// The period selector of the statistics and export pages: a choice of what
// the period applies to, the dates from and to, and the buttons "Сегодня"
// and "Неделю".
#pragma once

#include "client/input/date_value.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace kantira::ui {

class ComboBox;
class DateEdit;

class PeriodFrame : public QFrame {
    Q_OBJECT
public:
    // The current local date and time as a date value.
    using Clock = std::function<DateValue()>;

    explicit PeriodFrame(QWidget* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    ComboBox* cbbOPSelector() const { return m_selector; }
    DateEdit* dedtBegin() const { return m_begin; }
    DateEdit* dedtEnd() const { return m_end; }

    // Both dates become now.
    void btnTodayClick();
    // From now minus seven days to now.
    void btnWeekClick();
    // The first through the last day of the month before now's.
    void btnLastMonthClick();

private:
    DateValue now() const;

    Clock m_clock;
    ComboBox* m_selector;
    DateEdit* m_begin;
    DateEdit* m_end;
    QPushButton* m_today;
    QPushButton* m_week;
    QPushButton* m_lastMonth;
};

using TfrOP = PeriodFrame;

} // namespace kantira::ui
