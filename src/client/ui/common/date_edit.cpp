/*
 * Keeps a DateValue behind a line edit: setValue writes the text for the current mode, and
 * changeValue stores the value, emitting valueChanged only on a real change. Typed text becomes a
 * value in commitText, which runs when editing finishes, before the calendar opens and through
 * commitFocusedDate. The calendar popup is built on first use, and its three signals all end in
 * setValue.
 */
#include "client/ui/common/date_edit.h"

#include "client/input/date_text.h"
#include "client/ui/common/calendar_popup.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>


namespace kantira::ui {

namespace {

QIcon dropDownIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 96, 96));
    painter.drawPolygon(QPolygon({QPoint(3, 6), QPoint(13, 6), QPoint(8, 11)}));
    return QIcon(pixmap);
}

// The locale's short date format with the year in full; all in digits, so
// that what is shown can be typed back.
QString shortDateFormat()
{
    // The yyyy check keeps a four-digit year from being widened a second time.
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1String("MMM")))
        return QStringLiteral("dd.MM.yyyy");
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent), FramedControl(*this, QStringLiteral("QLineEdit"))
{
    m_dropDown = addAction(dropDownIcon(), QLineEdit::TrailingPosition);
    m_dropDown->setToolTip(QStringLiteral("Календарь"));
    connect(m_dropDown, &QAction::triggered, this, &DateEdit::showCalendar);
    connect(this, &QLineEdit::editingFinished, this, &DateEdit::commitText);
}

void DateEdit::setValue(DateValue value)
{
    // In time mode the date part is dropped, so the stored value is only a fraction of a day.
    if (m_mode == Mode::Time)
        value = value.timeOfDay();
    setText(textFor(value));
    changeValue(value);
}

QDate DateEdit::date() const
{
    return m_mode == Mode::Date ? m_value.toDate() : QDate();
}

void DateEdit::setMode(Mode mode)
{
    m_mode = mode;
    m_dropDown->setVisible(mode == Mode::Date);
    // Re-applies the value so that text and value follow the new mode; switching to time discards
    // the date part for good.
    setValue(m_value);
}

QString DateEdit::textFor(DateValue value) const
{
    if (value.isNull())
        return {};
    if (m_mode == Mode::Time)
        return QLocale::system().toString(value.toTime(), QStringLiteral("HH:mm"));
    return QLocale::system().toString(value.toDate(), shortDateFormat());
}

void DateEdit::showCalendar()
{
    if (m_mode != Mode::Date || isReadOnly() || !isEnabled())
        return;
    if (!m_popup) {
        m_popup = new CalendarPopup(this);
        connect(m_popup, &CalendarPopup::datePicked, this,
                [this](const QDate& picked) { setValue(DateValue::fromDate(picked)); });
        connect(m_popup, &CalendarPopup::todayRequested, this, [this] { setValue(DateValue::today()); });
        connect(m_popup, &CalendarPopup::clearRequested, this, [this] { setValue(DateValue()); });
    }
    // Committed first, so the calendar opens on the date just typed rather than the last stored
    // one.
    commitText();
    m_popup->popUp(this, date());
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    // F4 and Alt+Down open the calendar; other keys go to the line edit.
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        showCalendar();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateEdit::commitText()
{
    const QString typed = text().trimmed();
    // Unchanged text keeps the value, time of day included.
    if (typed == textFor(m_value))
        return;
    if (typed.isEmpty()) {
        changeValue(DateValue());
        return;
    }
    std::optional<DateValue> parsed;
    if (m_mode == Mode::Time) {
        for (const QString& format : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss"), QStringLiteral("H.mm")}) {
            const QTime time = QTime::fromString(typed, format);
            if (time.isValid()) {
                // A time is stored as a fraction of a day: 12:30 gives 45,000,000 / 86,400,000 ≈
                // 0.5208.
                parsed = DateValue(time.msecsSinceStartOfDay() / 86400000.0);
                break;
            }
        }
    } else {
        // The current year is passed for the two-digit year rule.
        parsed = input::ParseDateText(typed, QLocale::system(), QDate::currentDate().year());
    }
    if (!parsed) {
        // Text that is no date gives the last good value back rather than losing it.
        setText(textFor(m_value));
        return;
    }
    // Goes through setValue, so the text is rewritten in the display format; e.g. 9:05 becomes
    // 09:05.
    setValue(*parsed);
}

void DateEdit::changeValue(DateValue value)
{
    // Repeated commits of the same value emit nothing.
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(value);
}

void commitFocusedDate()
{
    // Only a DateEdit with the focus is committed; otherwise nothing happens.
    if (auto* edit = qobject_cast<DateEdit*>(QApplication::focusWidget()))
        edit->commitText();
}

void SetDateOrClear(DateEdit* edit, DateValue date)
{
    edit->setValue(date);
}

} // namespace kantira::ui
