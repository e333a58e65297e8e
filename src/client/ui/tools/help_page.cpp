/*
 * Shows the help text in a grey, word-wrapped, top-left aligned 16-pixel Verdana label. The
 * label's painting drops every carriage return, so the stored text keeps its "\n\r" breaks while
 * each one shows as a single new line.
 */
#include "client/ui/tools/help_page.h"

#include "client/ui/shell_contract/page_widgets.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace kantira::ui {

namespace {

// Keeps the text as written but draws each "\n\r" as one line break: a
// plain label would show the carriage return as a blank at the line start.
class HelpLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QString shown = text();
        // Only the painted copy loses the '\r'; text() still returns the string as it was set.
        shown.remove(QLatin1Char('\r'));
        // Word wrap is added here because this override draws the text itself instead of using
        // QLabel's own painting.
        style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextWordWrap, palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

} // namespace

QString helpText()
{
    return QStringLiteral(
        "Использования поиска - начните вводить фамилию или СНИЛС в списке.\n\r"
        "Поиск по ФИО идет путем написания через пробел, к примеру написав ив ив и, "
        "автоматически найдется первая запись удовлетворяющаю условаия (например Иванов Иван "
        "Иванович)\n\r\n\rГорячие клавиши:\n\r  Esc - отмена, скрыть меню и поиск\n\r"
        "  F5 - обновить список\n\r  Enter - сохранить\n\r  F1 - Помощь\n\r  F3 - Сведения");
}

HelpPage::HelpPage(QWidget* parent) : ShellPage("tsHelp", parent)
{
    auto* help = new QVBoxLayout(this);
    help->setContentsMargins(30, 30, 30, 30);
    auto* lblHelp = new HelpLabel(this);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    lblHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHelp->setFont(pixelFont(QStringLiteral("Verdana"), 16));
    QPalette helpPal = lblHelp->palette();
    // WindowText is the role the label's foreground uses by default, so this greys the help text.
    helpPal.setColor(QPalette::WindowText, QColor(75, 75, 75));
    lblHelp->setPalette(helpPal);
    lblHelp->setText(helpText());
    help->addWidget(lblHelp);
}

} // namespace kantira::ui
