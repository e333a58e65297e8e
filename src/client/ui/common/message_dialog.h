// The one modal dialog of the program: error and warning messages, the
// delete confirmation and the login. Borderless, shown over the dimmed
// desktop, fading in when shown and out before it returns; it shakes when a
// login is refused.
#pragma once

#include "client/core/login_result.h"
#include "client/ui/common/msg_type.h"

#include <QDialog>
#include <QSize>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kantira::ui {

class LineEdit;

// What the login page says when the installation cannot check logins.
QString loginNotConfiguredText();
// The notice of a login check the server did not answer.
QString loginNotReachedText();

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    // Checks a login and password (both upper case, as typed). A refused
    // login shakes the dialog; an installation that cannot check logins is
    // said in the dialog instead.
    using LoginCheck = std::function<LoginResult(const QString& login, const QString& password)>;
    // Dots per inch the mode sizes are scaled for.
    using DpiSource = std::function<qreal()>;

    explicit MessageDialog(const QString& programName, QWidget* parent = nullptr);
    ~MessageDialog() override;

    void setLoginCheck(LoginCheck check) { m_loginCheck = std::move(check); }
    // The primary screen's logical DPI unless set.
    void setDpiSource(DpiSource source) { m_dpiSource = std::move(source); }

    // The size of a mode at `dpi`; an empty size for MessageKind::Preview, which keeps
    // the size of the previous call.
    static QSize modeSize(MessageKind kind, qreal dpi);

    // Shows the dialog modally with title `t` and text `m`; returns 1 when the
    // user confirmed (or logged in) and 2 when the user closed it. An exception
    // of the login check closes the dialog and is rethrown here, out of the
    // modal loop, for the caller's error display.
    ModalAnswer ShowModalForm(MessageKind kind, const QString& t, const QString& m);

    MessageKind shownKind() const { return m_kind; }
    // True from the start of the fade-out until the next ShowModalForm.
    bool isClosing() const { return m_closing; }

    // Handlers of the buttons "Закрыть", "Удалить" and "Войти".
    void btnCloseClick();
    void SuccessClose();
    void btnLoginClick();

    void reject() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitleBar(QWidget* bar);
    // The title in the room left of "Закрыть": a long one shrinks, down to
    // the size of the message text, then is cut and shown whole as a tooltip.
    void fitTitle(const QString& title);
    QWidget* buildErrorPage();
    QWidget* buildLoginPage();
    QWidget* buildButtonPage();
    // Keys seen before any control; true when handled.
    bool handleKey(int key);
    void closeWith(ModalAnswer answer);
    void edtLoginEnter();
    void edtPasswordEnter();
    qreal screenDpi() const;

    MessageKind m_kind = MessageKind::Error;
    bool m_closing = false;
    bool m_dimming = false;
    LoginCheck m_loginCheck;
    std::exception_ptr m_loginError;
    DpiSource m_dpiSource;

    QLabel* m_lblInfo = nullptr;
    QLabel* m_lblLocale = nullptr;
    QPushButton* m_btnClose = nullptr;
    QStackedWidget* m_pcMessage = nullptr;
    QWidget* m_tsError = nullptr;
    QWidget* m_tsLogin = nullptr;
    QWidget* m_tsButton = nullptr;
    QLabel* m_lblError = nullptr;
    QLabel* m_lblMessage = nullptr;
    QLabel* m_lblLoginNotice = nullptr;
    LineEdit* m_edtLogin = nullptr;
    LineEdit* m_edtPassword = nullptr;
    QPushButton* m_btnLogin = nullptr;
    QPushButton* m_btnDelete = nullptr;
};

} // namespace kantira::ui
