/*
 * One borderless modal dialog serves four modes on a stacked widget: an error page, a login page,
 * and a message page with a confirm button. Preview reuses the error page at the previous size.
 * ShowModalForm picks the page, sizes the dialog for the DPI, fits the title, centres it on the
 * primary screen and runs exec. showEvent dims the screens and fades in; closeWith fades out,
 * removes the dimming and ends exec with the answer. Keys from the dialog and its constructor-time
 * children pass through handleKey, and a login check's exception is held until exec returns.
 */
#include "client/ui/common/message_dialog.h"

#include "client/platform/keyboard_layout.h"
#include "client/ui/common/animation.h"
#include "client/ui/common/flat_button.h"
#include "client/ui/common/gray_out_overlay.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/font_fallback.h"
#include "client/ui/common/window_drag.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kantira::ui {

namespace {

const QColor kTitleBarColour(0xF0, 0xF0, 0xF0);
const QColor kCloseColour(0xFF, 0x15, 0x15);
const QColor kEnterColour(0x80, 0xFF, 0x00);
const QColor kLoginEditColour(0xFF, 0xFF, 0xF4);
const QColor kLocaleTextColour(255, 255, 192);
// Dark enough for the pale sign (6:1).
const QColor kLocaleBackColour(96, 96, 96);
const QString kTahoma = QStringLiteral("Tahoma");
constexpr int kTitlePixels = 37;
constexpr int kMessagePixels = 24;

// The flat button in the dialog's lettering, filling its panel.
QPushButton* dialogButton(const QString& text, const char* name, int pixelSize, const QColor& textColour,
                          QWidget* parent)
{
    // Auto-default is off so no button becomes the dialog's default; Enter goes through handleKey
    // instead.
    QPushButton* button = flatButton(parent, text, name);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(kTahoma, pixelSize));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The hover and press tints are translucent, so the panel's own colour shows through the
    // transparent button.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; background: transparent; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 48); }"
                                         "QPushButton:pressed { background: rgba(0, 0, 0, 32); }")
                              .arg(textColour.name()));
    return button;
}

// A coloured panel `height` high holding one flat button over its whole area.
QWidget* buttonPanel(const QString& name, const QColor& colour, int height, QPushButton* button, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    SetBackgroundColour(panel, colour);
    panel->setFixedHeight(height);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    button->setParent(panel);
    return panel;
}

} // namespace

MessageDialog::MessageDialog(const QString& programName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Авторизация. ") + programName);
    setModal(true);
    SetBackgroundColour(this, kTitleBarColour);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    buildTitleBar(bar);
    root->addWidget(bar);

    auto* pageArea = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(5, 0, 5, 5);
    m_pcMessage = new QStackedWidget(pageArea);
    m_pcMessage->setObjectName(QStringLiteral("pcMessage"));
    m_tsError = buildErrorPage();
    m_tsLogin = buildLoginPage();
    m_tsButton = buildButtonPage();
    m_pcMessage->addWidget(m_tsError);
    m_pcMessage->addWidget(m_tsLogin);
    m_pcMessage->addWidget(m_tsButton);
    pageLayout->addWidget(m_pcMessage);
    root->addWidget(pageArea, 1);

    connect(m_btnClose, &QPushButton::clicked, this, &MessageDialog::btnCloseClick);
    connect(m_btnDelete, &QPushButton::clicked, this, &MessageDialog::SuccessClose);
    connect(m_btnLogin, &QPushButton::clicked, this, &MessageDialog::btnLoginClick);

    // Keys reach the dialog before its controls; the edits report their focus.
    const auto children = findChildren<QWidget*>();
    for (QWidget* child : children)
        child->installEventFilter(this);

    // The dialog starts fully transparent for showEvent to fade in, and the error-mode size at 96
    // dpi is only a starting size until ShowModalForm sets the real one.
    setWindowAlpha(this, 0);
    const QSize initial = modeSize(MessageKind::Error, 96);
    setFixedSize(initial);
}

MessageDialog::~MessageDialog()
{
    // A dialog destroyed while dimming, before its fade-out finished, still removes the dimming
    // windows it asked for.
    if (m_dimming)
        HideGrayOut();
}

void MessageDialog::buildTitleBar(QWidget* bar)
{
    bar->setObjectName(QStringLiteral("pnlToC"));
    bar->setFixedHeight(65);
    SetBackgroundColour(bar, kTitleBarColour);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_lblInfo = new QLabel(bar);
    m_lblInfo->setObjectName(QStringLiteral("lblInfo"));
    m_lblInfo->setFont(uiFont(QStringLiteral("Myriad Pro"), kTitlePixels));
    m_lblInfo->setStyleSheet(QStringLiteral("color: black;"));
    m_lblInfo->setContentsMargins(10, 0, 0, 0);
    m_lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    layout->addWidget(m_lblInfo, 1);

    m_lblLocale = new QLabel(QStringLiteral("РУ"), bar);
    m_lblLocale->setObjectName(QStringLiteral("lblLocale"));
    m_lblLocale->setFixedSize(65, 65);
    m_lblLocale->setAlignment(Qt::AlignCenter);
    m_lblLocale->setFont(uiFont(kTahoma, 37));
    m_lblLocale->setToolTip(QStringLiteral("Текущая раскладка"));
    m_lblLocale->setStyleSheet(QStringLiteral("color: %1; background-color: %2;")
                                   .arg(kLocaleTextColour.name(), kLocaleBackColour.name()));
    layout->addWidget(m_lblLocale);

    m_btnClose = dialogButton(QStringLiteral("Закрыть"), "btnClose", 27, Qt::white, bar);
    QWidget* holder = buttonPanel(QStringLiteral("pnlCloseHolder"), kCloseColour, 65, m_btnClose, bar);
    holder->setFixedWidth(170);
    layout->addWidget(holder);
}

void MessageDialog::fitTitle(const QString& title)
{
    // The room is the dialog width less the close panel, the locale sign when visible, and the
    // label's margins: 500 wide less 170, 65 and a left margin of 10 leaves 255.
    const int beside = m_btnClose->parentWidget()->width() + (m_lblLocale->isHidden() ? 0 : m_lblLocale->width());
    const QMargins margins = m_lblInfo->contentsMargins();
    const int room = width() - beside - margins.left() - margins.right();
    QFont font = uiFont(QStringLiteral("Myriad Pro"), kTitlePixels);
    // The font shrinks one pixel at a time from 37 down to no less than the 24 of the message
    // text; a title still too wide at 24 is elided.
    while (font.pixelSize() > kMessagePixels && QFontMetrics(font).horizontalAdvance(title) > room)
        font.setPixelSize(font.pixelSize() - 1);
    m_lblInfo->setFont(font);
    const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, room);
    m_lblInfo->setText(shown);
    // The tooltip is cleared when the title fits, so a previous cut title's tooltip does not
    // linger.
    m_lblInfo->setToolTip(shown == title ? QString() : title);
}

QWidget* MessageDialog::buildErrorPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsError"));
    SetBackgroundColour(page, Qt::white);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    m_lblError = new QLabel(page);
    m_lblError->setObjectName(QStringLiteral("lblError"));
    m_lblError->setFont(uiFont(kTahoma, 24));
    m_lblError->setWordWrap(true);
    m_lblError->setAlignment(Qt::AlignCenter);
    // Ignored size policies keep the wrapped text's size hint out of the layout, so the label just
    // takes the space the page offers.
    m_lblError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_lblError);
    return page;
}

QString loginNotConfiguredText()
{
    return QStringLiteral("Вход не может быть проверен: установка не настроена для этого регистра. "
                          "Обратитесь к администратору.");
}

QString loginNotReachedText()
{
    return QStringLiteral("Вход не может быть проверен: сервер не ответил.");
}

QWidget* MessageDialog::buildLoginPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsLogin"));
    SetBackgroundColour(page, Qt::white);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(30, 0, 30, 30);
    layout->setSpacing(0);

    // Each row adds 30 pixels above itself and is 53 high; the edit takes the width the caption
    // leaves and is stored in the referenced member.
    const auto addRow = [&](const QString& caption, const QString& labelName, LineEdit*& edit,
                            const QString& editName) {
        layout->addSpacing(30);
        auto* row = new QWidget(page);
        row->setFixedHeight(53);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The captions keep a gap to their edits.
        rowLayout->setSpacing(12);
        auto* label = new QLabel(caption, row);
        label->setObjectName(labelName);
        // 100 wide, wider where a stand-in font needs it (below).
        label->setFont(uiFont(kTahoma, 27));
        rowLayout->addWidget(label);
        edit = new LineEdit(row);
        edit->setObjectName(editName);
        edit->setUpperCase(true);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFont(uiFont(kTahoma, 37));
        edit->setBackground(kLoginEditColour);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        rowLayout->addWidget(edit, 1);
        layout->addWidget(row);
    };
    addRow(QStringLiteral("Логин"), QStringLiteral("lblLogin"), m_edtLogin, QStringLiteral("edtLogin"));
    addRow(QStringLiteral("Пароль"), QStringLiteral("lblPassword"), m_edtPassword, QStringLiteral("edtPassword"));
    // Both captions as wide as the wider, so the edits line up.
    auto* lblLogin = page->findChild<QLabel*>(QStringLiteral("lblLogin"));
    auto* lblPassword = page->findChild<QLabel*>(QStringLiteral("lblPassword"));
    // Both captions get the widest of 100 and their two hints: hints of 80 and 112 give both 112.
    const int captionWidth = std::max({100, lblLogin->sizeHint().width(), lblPassword->sizeHint().width()});
    lblLogin->setFixedWidth(captionWidth);
    lblPassword->setFixedWidth(captionWidth);
    // Password echo hides the typed characters; the extra style sets the masking character, which
    // LineEdit::event rereads once the edit is polished.
    m_edtPassword->setEchoMode(QLineEdit::Password);
    m_edtPassword->setExtraStyle(QStringLiteral(" lineedit-password-character: 42;"));
    m_lblLoginNotice = new QLabel(page);
    m_lblLoginNotice->setObjectName(QStringLiteral("lblLoginNotice"));
    m_lblLoginNotice->setFont(uiFont(kTahoma, 14));
    m_lblLoginNotice->setWordWrap(true);
    m_lblLoginNotice->setAlignment(Qt::AlignCenter);
    m_lblLoginNotice->setContentsMargins(0, 6, 0, 6);
    QPalette noticePalette = m_lblLoginNotice->palette();
    noticePalette.setColor(QPalette::WindowText, QColor(180, 0, 0));
    m_lblLoginNotice->setPalette(noticePalette);
    // The notice stays hidden until a refusal that is not a wrong password; the stretches above
    // and below centre it between the rows and the button.
    m_lblLoginNotice->hide();
    layout->addStretch(1);
    layout->addWidget(m_lblLoginNotice);
    layout->addStretch(1);

    m_btnLogin = dialogButton(QStringLiteral("Войти"), "btnLogin", 24, Qt::black, page);
    layout->addWidget(buttonPanel(QStringLiteral("pnlEnter"), kEnterColour, 62, m_btnLogin, page));
    return page;
}

QWidget* MessageDialog::buildButtonPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsButton"));
    SetBackgroundColour(page, Qt::white);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(0);
    m_lblMessage = new QLabel(page);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setFont(uiFont(kTahoma, kMessagePixels));
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setAlignment(Qt::AlignCenter);
    m_lblMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_lblMessage, 1);
    layout->addSpacing(20);

    m_btnDelete = dialogButton(QStringLiteral("Удалить"), "btnDelete", 27, Qt::black, page);
    layout->addWidget(buttonPanel(QStringLiteral("pnlSaveHolder"), kEnterColour, 62, m_btnDelete, page));
    return page;
}

QSize MessageDialog::modeSize(MessageKind kind, qreal dpi)
{
    QSize base;
    switch (kind) {
    case MessageKind::Error:
        base = QSize(550, 210);
        break;
    case MessageKind::Login:
        base = QSize(500, 360);
        break;
    case MessageKind::Button:
        base = QSize(500, 280);
        break;
    case MessageKind::Preview:
        // The empty size tells ShowModalForm to keep the dialog's current size.
        return {};
    }
    // Sizes scale linearly from 96 dpi and round to nearest: Login at 120 dpi is 625 by 450, and
    // Error at 144 dpi is 825 by 315.
    const qreal factor = dpi / 96.0;
    return QSize(int(std::lround(base.width() * factor)), int(std::lround(base.height() * factor)));
}

qreal MessageDialog::screenDpi() const
{
    // A set DPI source wins; without one the primary screen's logical DPI is used, or 96, the
    // unscaled size, when there is no screen.
    if (m_dpiSource)
        return m_dpiSource();
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->logicalDotsPerInch() : 96.0;
}

ModalAnswer MessageDialog::ShowModalForm(MessageKind kind, const QString& t, const QString& m)
{
    m_kind = kind;
    switch (kind) {
    case MessageKind::Error:
    case MessageKind::Preview:
        // Preview shows the error page but below neither sets its text nor touches the locale
        // sign, so it shows what the previous call left.
        m_pcMessage->setCurrentWidget(m_tsError);
        break;
    case MessageKind::Login:
        m_pcMessage->setCurrentWidget(m_tsLogin);
        break;
    case MessageKind::Button:
        m_pcMessage->setCurrentWidget(m_tsButton);
        break;
    }
    if (kind == MessageKind::Error)
        m_lblError->setText(m);
    else if (kind == MessageKind::Button)
        m_lblMessage->setText(m);

    switch (kind) {
    case MessageKind::Error:
        m_lblError->setAlignment(Qt::AlignCenter);
        m_lblLocale->hide();
        break;
    case MessageKind::Login:
        m_lblLocale->show();
        // Both edits and the notice are reset so a previous login attempt leaves nothing behind.
        m_edtLogin->clear();
        m_edtPassword->clear();
        m_lblLoginNotice->hide();
        break;
    case MessageKind::Button:
        m_lblLocale->hide();
        break;
    case MessageKind::Preview:
        break;
    }
    // The size is set before fitTitle, which measures its room from the dialog's width.
    if (const QSize size = modeSize(kind, screenDpi()); !size.isEmpty())
        setFixedSize(size);
    fitTitle(t);

    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect area = primary->geometry();
        // Integer division rounds toward zero, as the placement requires.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }

    // Clearing the flag lets showEvent fade in again and lets closeWith accept a new answer.
    m_closing = false;
    m_loginError = nullptr;
    // Alpha is reset to 0 each time so the fade in showEvent runs from fully transparent.
    setWindowAlpha(this, 0);
    const int result = exec();
    // The stored exception is rethrown only after exec has returned, and the member is cleared as
    // it is taken.
    if (m_loginError)
        std::rethrow_exception(std::exchange(m_loginError, nullptr));
    // Any other result, including a plain rejection value, counts as Closed.
    return result == int(ModalAnswer::Confirmed) ? ModalAnswer::Confirmed : ModalAnswer::Closed;
}

void MessageDialog::showEvent(QShowEvent* event)
{
    // Dimming is requested on every show, since ShowGrayOut does nothing while its windows exist;
    // raise and activate then bring the dialog above those windows.
    QDialog::showEvent(event);
    ShowGrayOut();
    m_dimming = true;
    raise();
    activateWindow();
    // Focusing the login edit also switches the keyboard layout, through the FocusIn case of the
    // event filter.
    if (m_pcMessage->currentWidget() == m_tsLogin)
        m_edtLogin->setFocus(Qt::ActiveWindowFocusReason);
    else
        setFocus(Qt::ActiveWindowFocusReason);
    // No fade-in is started once a close has begun.
    if (!m_closing)
        FadeTo(this, 255);
}

void MessageDialog::closeWith(ModalAnswer answer)
{
    // Once the fade-out runs the answer is given: later keys and clicks
    // must not change it or stop the fade.
    if (m_closing || !isVisible())
        return;
    // The flag stays set until the next ShowModalForm; when the fade ends, the dimming is removed
    // and done ends exec with the answer's value.
    m_closing = true;
    FadeTo(this, 0, [this, answer] {
        HideGrayOut();
        m_dimming = false;
        done(int(answer));
    });
}

void MessageDialog::btnCloseClick()
{
    closeWith(ModalAnswer::Closed);
}

void MessageDialog::SuccessClose()
{
    closeWith(ModalAnswer::Confirmed);
}

void MessageDialog::btnLoginClick()
{
    if (m_closing)
        return;
    const QString login = m_edtLogin->text();
    const QString password = m_edtPassword->text();
    // Without a login check set, the result stays this default refusal.
    LoginResult result = Unexpected{LoginRefusal{}};
    try {
        if (m_loginCheck)
            result = m_loginCheck(login, password);
    } catch (...) {
        // Exceptions must not cross Qt's event loop: carry it out of exec().
        m_loginError = std::current_exception();
        // Closing through btnCloseClick makes exec return, and ShowModalForm then rethrows the
        // stored exception.
        btnCloseClick();
        return;
    }
    if (result) {
        SuccessClose();
        return;
    }
    const LoginRefusal& refusal = result.error();
    // Shaking would say the password was wrong; no password can help here.
    const auto showNotice = [&](const QString& text) {
        // A refusal of the client's own (no service account) has no cause to add.
        m_lblLoginNotice->setText(refusal.cause.reason == RegisterError::Reason::NotSent
                                      ? text
                                      : withCause(text, refusal.cause));
        m_lblLoginNotice->show();
    };
    // Only a refusal proper shakes the dialog; the other kinds leave it open with the red notice
    // and the typed values, so the user can retry or close.
    switch (refusal.kind) {
    case LoginRefusal::Kind::NotConfigured:
        showNotice(loginNotConfiguredText());
        return;
    case LoginRefusal::Kind::NotReached:
        showNotice(loginNotReachedText());
        return;
    case LoginRefusal::Kind::Refused:
        // A notice left from an earlier answer is hidden, since it no longer describes this one.
        m_lblLoginNotice->hide();
        ShakeForm(this);
        return;
    }
}

// Programmatic reject and accept go through the same fade-out as the buttons instead of closing
// the dialog at once.
void MessageDialog::reject()
{
    btnCloseClick();
}

void MessageDialog::accept()
{
    SuccessClose();
}

bool MessageDialog::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        btnCloseClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter does what the page's own button does: close on the error page (Preview included),
        // confirm on the message page, check the login otherwise.
        if (m_pcMessage->currentWidget() == m_tsError)
            btnCloseClick();
        else if (m_pcMessage->currentWidget() == m_tsButton)
            SuccessClose();
        else
            btnLoginClick();
        return true;
    default:
        return false;
    }
}

void MessageDialog::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(event->key()))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool MessageDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys the dialog handles are consumed here, before the focused child sees them, so an
        // edit never receives Escape, Return or Enter.
        if (handleKey(static_cast<QKeyEvent*>(event)->key()))
            return true;
        break;
    case QEvent::FocusIn:
        if (watched == m_edtLogin)
            edtLoginEnter();
        else if (watched == m_edtPassword)
            edtPasswordEnter();
        break;
    case QEvent::MouseButtonPress:
        // A left press on the title starts moving the dialog, except in Preview mode.
        if (watched == m_lblInfo && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && m_kind != MessageKind::Preview) {
            DragActiveForm();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void MessageDialog::edtLoginEnter()
{
    // The login edit switches to kLanguageRussian and the password edit to kLanguageEnglishUs; the
    // sign shows whatever SwitchKeyboardLayout returns.
    m_lblLocale->setText(platform::SwitchKeyboardLayout(platform::kLanguageRussian));
}

void MessageDialog::edtPasswordEnter()
{
    m_lblLocale->setText(platform::SwitchKeyboardLayout(platform::kLanguageEnglishUs));
}

} // namespace kantira::ui
