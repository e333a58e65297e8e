// A date edit that can be empty: its value is a day-based date value, no
// date shows nothing. Dates are typed in the user's short date format (two-digit years
// follow the program's rule) or picked from a calendar drop-down with
// "Сегодня" and "Очистить". In time mode it holds and shows a time of day.
#pragma once

#include "client/input/date_value.h"
#include "client/ui/common/calendar_popup.h"
#include "client/ui/common/framed_control.h"

#include <QDate>
#include <QLineEdit>
#include <QPointer>

namespace kantira::ui {

class DateEdit : public QLineEdit, public FramedControl {
    Q_OBJECT
public:
    enum class Mode { Date, Time };

    explicit DateEdit(QWidget* parent = nullptr);

    // The value as set, time of day included (only the date is shown).
    DateValue value() const { return m_value; }
    // No date empties the edit.
    void setValue(DateValue value);
    QDate date() const;

    Mode editMode() const { return m_mode; }
    void setMode(Mode mode);

    // Opens the calendar drop-down (date mode only).
    void showCalendar();
    // The drop-down once it has been opened; null before.
    CalendarPopup* openedCalendar() const { return m_popup; }

    // The text shown for a value in this edit's mode.
    QString textFor(DateValue value) const;
    // Takes the typed text as the value (done when the edit is left); text
    // that is no date gives the last value back.
    void commitText();

signals:
    void valueChanged(kantira::DateValue value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void changeValue(DateValue value);

    DateValue m_value;
    Mode m_mode = Mode::Date;
    QAction* m_dropDown = nullptr;       // child of the edit
    QPointer<CalendarPopup> m_popup;     // child of the edit
};

// Commits the date edit that has the focus, if any: a Save run while the
// focus is still in it takes what was typed.
void commitFocusedDate();

// A date goes into the edit; no date empties it.
void SetDateOrClear(DateEdit* edit, DateValue date);

} // namespace kantira::ui
