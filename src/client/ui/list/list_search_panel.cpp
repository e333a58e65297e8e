#include "client/ui/list/list_search_panel.h"

#include "client/ui/common/animation.h"
#include "client/ui/list/search_key_filter.h"
#include "client/ui/shell_contract/page_widgets.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QVBoxLayout>

#include <optional>

namespace kantira::ui {
namespace {

constexpr int kSearchWidth = 312;
constexpr int kSearchHeight = 64;

// Holds the search box to what typing lets in, whichever way text arrives
// (typed, pasted, dropped): capitals, and after the first character only
// what the search key filter passes.
class SearchTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        QString out;
        out.reserve(input.size());
        int caret = 0;
        for (int i = 0; i < int(input.size()); ++i) {
            std::optional<QChar> kept;
            if (ListSearchPanel::isTypedCharacter(input[i]))
                kept = out.isEmpty() ? std::optional<QChar>(input[i].toUpper()) : SearchKeyFilter(input[i]);
            if (!kept)
                continue;
            out += *kept;
            if (i < pos)
                ++caret;
        }
        if (out != input) {
            input = out;
            pos = caret;
        }
        return Acceptable;
    }
};

} // namespace

bool ListSearchPanel::isTypedCharacter(QChar c)
{
    return !c.isNull() && c.unicode() >= 32 && c.unicode() != 127;
}

ListSearchPanel::ListSearchPanel(QWidget* page) : QObject(page), m_page(page)
{
    m_frame = colouredPanel(page, QColor(128, 128, 128), "pnlSearch");
    m_frame->setFixedSize(kSearchWidth, kSearchHeight);
    auto* search = new QVBoxLayout(m_frame);
    search->setContentsMargins(6, 2, 6, 6);
    search->setSpacing(2);
    // The two lines above the box share one row of the panel's fixed width:
    // a small font of their own keeps them apart whatever the desktop's is.
    const QFont rowFont = pixelFont(QStringLiteral("Tahoma"), 11);
    auto* hint = new QLabel(QStringLiteral("Enter выбрать, Esc отмена"), m_frame);
    hint->setObjectName(QStringLiteral("lblSearchHint"));
    hint->setFont(rowFont);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette hintPal = hint->palette();
    hintPal.setColor(QPalette::WindowText, Qt::white);
    hint->setPalette(hintPal);
    m_edit = new QLineEdit(QStringLiteral("ПОИСК…"), m_frame);
    m_edit->setObjectName(QStringLiteral("edtSearch"));
    m_edit->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
    // Tab reaches it after the grid, bringing the panel up.
    m_edit->setFocusPolicy(Qt::StrongFocus);
    // Set after the design text, which the filter would not let in.
    m_edit->setValidator(new SearchTextValidator(m_edit));
    QPalette searchPal = m_edit->palette();
    searchPal.setColor(QPalette::Text, kSilver);
    m_edit->setPalette(searchPal);
    m_notFound = new QLabel(QStringLiteral("Не найдено"), m_frame);
    m_notFound->setObjectName(QStringLiteral("lblSearchNotFound"));
    QFont notFoundFont = rowFont;
    notFoundFont.setBold(true);
    m_notFound->setFont(notFoundFont);
    // Black on the panel's grey reads at 5.3:1.
    QPalette notFoundPal = m_notFound->palette();
    notFoundPal.setColor(QPalette::WindowText, Qt::black);
    m_notFound->setPalette(notFoundPal);
    m_notFound->hide();
    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(m_notFound);
    hintRow->addStretch(1);
    hintRow->addWidget(hint);
    search->addLayout(hintRow);
    search->addWidget(m_edit);
    m_edit->installEventFilter(this);
}

int ListSearchPanel::hiddenTop() const
{
    return m_page->height();
}

void ListSearchPanel::slideTo(bool shown)
{
    m_shown = shown;
    SlideControl(m_frame, shown ? hiddenTop() - m_frame->height() : hiddenTop(), true);
}

void ListSearchPanel::toggle(QChar character)
{
    if (m_frame->y() == hiddenTop() && !m_shown) {
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->clear();
        m_notFound->hide();
        if (!character.isNull())
            m_edit->setText(QString(character.toUpper()));
        m_edit->setCursorPosition(int(m_edit->text().size()));
        slideTo(true);
    } else {
        slideTo(false);
    }
}

void ListSearchPanel::place(int scrollBarWidth)
{
    const int h = hiddenTop();
    m_frame->move(m_page->width() - m_frame->width() - scrollBarWidth, m_shown ? h - m_frame->height() : h);
    m_frame->raise();
}

void ListSearchPanel::setNotFound(bool shown)
{
    m_notFound->setVisible(shown);
}

bool ListSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl with a letter is a shortcut (Ctrl+V pastes), not a typed
        // character, whatever text the event carries; Ctrl+Alt is AltGr.
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier)
            return false;
        const QString text = key->text();
        const QChar c = text.isEmpty() ? QChar() : text.front();
        if (!isTypedCharacter(c))
            return false;
        const QChar up = c.toUpper();
        if (m_edit->text().isEmpty() || SearchKeyFilter(up))
            m_edit->insert(QString(up));
        return true;
    }
    case QEvent::KeyRelease: emit keyReleased(m_edit->text()); break;
    case QEvent::FocusIn: {
        QPalette p = m_edit->palette();
        p.setColor(QPalette::Text, Qt::black);
        m_edit->setPalette(p);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !m_shown) {
            // As when typing opens it: the box starts empty, so the Tab key's
            // release searches for nothing rather than for the design text.
            m_edit->clear();
            m_notFound->hide();
            slideTo(true);
        }
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        QPalette p = m_edit->palette();
        p.setColor(QPalette::Text, kSilver);
        m_edit->setPalette(p);
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_shown)
            toggle();
        break;
    }
    default: break;
    }
    return false;
}

} // namespace kantira::ui
