/*
 * Builds the grey period bar: a selector that takes all spare width, the "с" and "по" labels
 * around two date edits, and three flat buttons that fill both dates. Each button's slot reads the
 * time once through now(), so begin and end come from one reading. now() uses the clock given to
 * setClock when there is one. The getters hand the selector and the edits to the owning page to
 * fill and read.
 */
#include "client/ui/common/period_frame.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/font_fallback.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace kantira::ui {

namespace {

// Dark enough for its white captions (6:1).
const QColor kFrameGrey(96, 96, 96);

// White caption at the bar's size 19; the 10 pixels on each side keep it off the date edits beside
// it.
QLabel* whiteLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(uiFont(QStringLiteral("Tahoma"), 19));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setContentsMargins(10, 0, 10, 0);
    return label;
}

// A flat white-text button that lightens on hover. autoDefault is off so that it never becomes a
// dialog's default button and fires on Enter.
QPushButton* periodButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setAutoDefault(false);
    const QFont font = uiFont(QStringLiteral("Tahoma"), 19);
    button->setFont(font);
    // As wide as its caption, so that the selector keeps its room on a
    // 1024-pixel screen.
    button->setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 16, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: white; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 40); }"));
    return button;
}

// A fixed width of 125 keeps both edits the same size however wide the bar is stretched.
DateEdit* periodDate(const QString& name, QWidget* parent)
{
    auto* edit = new DateEdit(parent);
    edit->setObjectName(name);
    edit->setFixedWidth(125);
    edit->setFont(uiFont(QStringLiteral("Tahoma"), 15));
    return edit;
}

} // namespace

PeriodFrame::PeriodFrame(QWidget* parent)
    : QFrame(parent),
      m_selector(new ComboBox(this)),
      m_begin(periodDate(QStringLiteral("dedtBegin"), this)),
      m_end(periodDate(QStringLiteral("dedtEnd"), this)),
      m_today(periodButton(QStringLiteral("Сегодня"), QStringLiteral("btnToday"), this)),
      m_week(periodButton(QStringLiteral("Неделю"), QStringLiteral("btnWeek"), this)),
      m_lastMonth(periodButton(QStringLiteral("Прошлый месяц"), QStringLiteral("btnLastMonth"), this))
{
    setObjectName(QStringLiteral("frOP"));
    resize(1000, 60);
    setMinimumHeight(60);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kFrameGrey);
    setPalette(palette);
    // Without auto-fill the frame leaves its Window colour unpainted, and the grey never shows.
    setAutoFillBackground(true);

    m_selector->setObjectName(QStringLiteral("cbbOPSelector"));
    m_selector->setUpperCase(true);
    m_selector->setFont(uiFont(QStringLiteral("Tahoma"), 19));
    m_selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* selectorBox = new QHBoxLayout;
    // The selector's box has a margin of 15 on the left, top and bottom but none on the right,
    // where the "с" label's own margin spaces it. With stretch 1 the box takes all the width the
    // fixed-size widgets leave.
    selectorBox->setContentsMargins(15, 15, 0, 15);
    selectorBox->addWidget(m_selector);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(selectorBox, 1);
    layout->addWidget(whiteLabel(QStringLiteral("с"), QStringLiteral("lblS"), this));
    layout->addWidget(m_begin);
    layout->addWidget(whiteLabel(QStringLiteral("по"), QStringLiteral("lblPO"), this));
    layout->addWidget(m_end);
    layout->addSpacing(10);
    // The 40-pixel buttons sit centred in the 60-pixel bar.
    layout->addWidget(m_today, 0, Qt::AlignVCenter);
    layout->addWidget(m_week, 0, Qt::AlignVCenter);
    layout->addWidget(m_lastMonth, 0, Qt::AlignVCenter);

    connect(m_today, &QPushButton::clicked, this, &PeriodFrame::btnTodayClick);
    connect(m_week, &QPushButton::clicked, this, &PeriodFrame::btnWeekClick);
    connect(m_lastMonth, &QPushButton::clicked, this, &PeriodFrame::btnLastMonthClick);
}

DateValue PeriodFrame::now() const
{
    // A clock set with setClock replaces the system clock for all three buttons.
    return m_clock ? m_clock() : DateValue::now();
}

void PeriodFrame::btnTodayClick()
{
    const DateValue current = now();
    SetDateOrClear(m_begin, current);
    SetDateOrClear(m_end, current);
}

void PeriodFrame::btnWeekClick()
{
    const DateValue current = now();
    // Seven days back from the same reading: a reading on the 15th gives the 8th to the 15th.
    SetDateOrClear(m_begin, current.addDays(-7));
    SetDateOrClear(m_end, current);
}

void PeriodFrame::btnLastMonthClick()
{
    const QDate today = now().toDate();
    // The first of the current month is the anchor: one month before it is the first day, and one
    // day before it is the last. In March that gives February 1 to the last day of February, the
    // 28th or 29th as the year has it. In January both dates fall in December of the year before.
    const QDate thisMonth(today.year(), today.month(), 1);
    SetDateOrClear(m_begin, DateValue::fromDate(thisMonth.addMonths(-1)));
    SetDateOrClear(m_end, DateValue::fromDate(thisMonth.addDays(-1)));
}

} // namespace kantira::ui
