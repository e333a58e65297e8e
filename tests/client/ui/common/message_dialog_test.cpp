/*
 * Drives MessageDialog through ShowModalForm for every MessageKind. It checks the chosen stacked
 * page, the ModalAnswer for each key or button, the fade of window alpha, DPI-scaled sizes and
 * centring, title fitting and the login page. The fixture injects a DPI source and a login check
 * that records each login|password pair and admits or refuses by a flag. ShowModalForm blocks in
 * its own loop, so test actions run from a zero-delay timer once it is open. A 5-second guard ends
 * a stuck dialog. Widgets are found by object name, so renaming them breaks these tests.
 */
#include "client/ui/common/message_dialog.h"

#include "client/ui/common/animation.h"
#include "client/ui/common/colour_contrast.h"
#include "client/ui/common/gray_out_overlay.h"
#include "client/ui/common/line_edit.h"
#include "widget_test_environment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace kantira::ui;
using kantira::LoginRefusal;
using kantira::LoginResult;
using kantira::RegisterError;
using kantira::Unexpected;

namespace {

// Types text the way a keyboard does, one character per key press; Cyrillic
// goes as the event's text since QTest::keyClicks refuses non-ASCII.
void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class MessageDialogTest : public ::testing::Test {
protected:
    // Both callbacks capture this, so they read dpi and admit as each test changes them later.
    void SetUp() override
    {
        dialog.setDpiSource([this] { return dpi; });
        dialog.setLoginCheck([this](const QString& login, const QString& password) {
            checks << login + QLatin1Char('|') + password;
            // A default LoginResult admits. One holding an Unexpected default LoginRefusal
            // refuses.
            return admit ? LoginResult() : LoginResult(Unexpected{LoginRefusal{}});
        });
    }

    // Shows the dialog and runs `whileOpen` once it is on screen; returns the
    // answer, or nullopt when the dialog did not close by itself.
    std::optional<ModalAnswer> show(MessageKind type, const QString& title, const QString& text, const std::function<void()>& whileOpen)
    {
        // The zero-delay timer fires only inside ShowModalForm's loop. It therefore samples the
        // overlay and the alpha at the first moment the dialog is up, before the fade-in ends.
        QTimer::singleShot(0, &dialog, [this, whileOpen] {
            wasDimmed = GrayOutOverlay::instance().isShown();
            alphaWhenOpened = windowAlpha(&dialog);
            whileOpen();
        });
        // The guard is local, so its destructor stops it when show returns, and it cannot close a
        // later dialog.
        QTimer guard;
        guard.setSingleShot(true);
        bool stuck = false;
        QObject::connect(&guard, &QTimer::timeout, &dialog, [this, &stuck] {
            stuck = true;
            dialog.done(-1);
        });
        guard.start(5000);
        const ModalAnswer answer = dialog.ShowModalForm(type, title, text);
        // These run after the modal loop returns, so every show verifies that the dialog and the
        // dimming are gone.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(GrayOutOverlay::instance().isShown()) << "the dimming ends with the dialog";
        if (stuck)
            return std::nullopt;
        return answer;
    }

    template <class T>
    T* child(const char* name)
    {
        // A missing name is reported as a failure naming the object, and null is still returned.
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // pcMessage is the stacked widget. The current page's object name tells which layout the mode
    // chose.
    QString currentPage() { return child<QStackedWidget>("pcMessage")->currentWidget()->objectName(); }

    // Keys arrive at the focused control; the dialog must see them first.
    QWidget* keyTarget()
    {
        QWidget* focused = QApplication::focusWidget();
        // Falls back to the dialog when nothing is focused or the focus is in another window.
        return focused && focused->window() == &dialog ? focused : &dialog;
    }

    // Runs events until the alpha reaches 255, failing the test after 3000 ms.
    void waitForFadeIn() { ASSERT_TRUE(QTest::qWaitFor([this] { return windowAlpha(&dialog) == 255; }, 3000)); }

    // On the open login form: types a login and password and presses
    // Return; says whether the form shook and what notice it shows.
    struct LoginAnswer {
        // Starts true so that, if submitLogin never ran, the later EXPECT_FALSE(answer.shook)
        // fails instead of passing.
        bool shook = true;
        bool noticeShown = false;
        QString notice;
    };
    LoginAnswer submitLogin()
    {
        waitForFadeIn();
        auto* password = child<LineEdit>("edtPassword");
        typeText(child<LineEdit>("edtLogin"), QStringLiteral("провизор"));
        typeText(password, QStringLiteral("secret"));
        QTest::keyClick(password, Qt::Key_Return);
        LoginAnswer a;
        // A shake shows as a live QVariantAnimation with this object name. Looking right after
        // Return catches it while it runs.
        a.shook = !dialog.findChildren<QVariantAnimation*>(QStringLiteral("kantiraAnimation.position")).isEmpty();
        a.noticeShown = child<QLabel>("lblLoginNotice")->isVisible();
        a.notice = child<QLabel>("lblLoginNotice")->text();
        return a;
    }

    // One dialog serves the whole test. Repeated shows reuse it, which lets tests check state left
    // by earlier shows.
    MessageDialog dialog{QStringLiteral("Кантира")};
    // 96 is the base DPI: at 144 every size is 1.5 times larger.
    qreal dpi = 96;
    bool admit = false;
    QStringList checks;
    bool wasDimmed = false;
    // -1 means no sample was taken yet.
    int alphaWhenOpened = -1;
};

TEST_F(MessageDialogTest, EveryKeyOnEveryPageGivesItsResult)
{
    struct Case {
        MessageKind mode;
        Qt::Key key;
        bool admit;
        ModalAnswer expected;
        const char* page;
        int checksRun;
    };
    // The Error page closes on every key. The Button page confirms on Return or Enter. Preview
    // uses the error page. On the login page the check runs once per Return or Enter and,
    // admitted, confirms. Escape never runs a check.
    const Case cases[] = {
        {MessageKind::Error, Qt::Key_Escape, false, ModalAnswer::Closed, "tsError", 0},
        {MessageKind::Error, Qt::Key_Return, false, ModalAnswer::Closed, "tsError", 0},
        {MessageKind::Error, Qt::Key_Enter, false, ModalAnswer::Closed, "tsError", 0},
        {MessageKind::Button, Qt::Key_Escape, false, ModalAnswer::Closed, "tsButton", 0},
        {MessageKind::Button, Qt::Key_Return, false, ModalAnswer::Confirmed, "tsButton", 0},
        {MessageKind::Button, Qt::Key_Enter, false, ModalAnswer::Confirmed, "tsButton", 0},
        {MessageKind::Preview, Qt::Key_Escape, false, ModalAnswer::Closed, "tsError", 0},
        {MessageKind::Preview, Qt::Key_Return, false, ModalAnswer::Closed, "tsError", 0},
        {MessageKind::Login, Qt::Key_Escape, true, ModalAnswer::Closed, "tsLogin", 0},
        {MessageKind::Login, Qt::Key_Return, true, ModalAnswer::Confirmed, "tsLogin", 1},
        {MessageKind::Login, Qt::Key_Enter, true, ModalAnswer::Confirmed, "tsLogin", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", key " << std::hex << c.key);
        admit = c.admit;
        checks.clear();
        QString page;
        const std::optional<ModalAnswer> result = show(c.mode, QStringLiteral("Заголовок"), QStringLiteral("Текст"), [&] {
            page = currentPage();
            // Login keys go to the login edit, which handles Return there. Other modes send keys
            // to the focused control or the dialog.
            QWidget* target = c.mode == MessageKind::Login ? child<QWidget>("edtLogin") : keyTarget();
            QTest::keyClick(target, c.key);
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(page, QLatin1String(c.page));
        EXPECT_EQ(checks.size(), c.checksRun);
        EXPECT_TRUE(wasDimmed);
        // Sampled at the first moment the dialog is up, the alpha is still below full. After
        // closing it has faded to 0.
        EXPECT_LT(alphaWhenOpened, 255) << "it fades in";
        EXPECT_EQ(windowAlpha(&dialog), 0) << "and out";
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Авторизация. Кантира"));
    }
}

TEST_F(MessageDialogTest, ButtonsCloseAndConfirm)
{
    EXPECT_EQ(show(MessageKind::Error, QStringLiteral("Ошибка!"), QStringLiteral("Нет связи"),
                   [&] { QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton); }),
              ModalAnswer::Closed);
    EXPECT_EQ(show(MessageKind::Button, QStringLiteral("Удаление записи"),
                   QStringLiteral("Вы действительно хотите удалить выбранную запись?"),
                   [&] { QTest::mouseClick(child<QPushButton>("btnDelete"), Qt::LeftButton); }),
              ModalAnswer::Confirmed);
    EXPECT_EQ(show(MessageKind::Button, QStringLiteral("Удаление записи"), QStringLiteral("?"),
                   [&] { QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton); }),
              ModalAnswer::Closed);
}

TEST_F(MessageDialogTest, TheFirstAnswerStandsWhileTheDialogFadesOut)
{
    const std::optional<ModalAnswer> result = show(MessageKind::Button, QStringLiteral("Удаление записи"), QStringLiteral("?"), [&] {
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        // Escape starts the fade-out. A third of AnimationDuration later the dialog is still
        // fading, and the Return and the click must not replace the first answer.
        QTest::qWait(AnimationDuration / 3);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        QTest::mouseClick(child<QPushButton>("btnDelete"), Qt::LeftButton);
    });
    EXPECT_EQ(result, ModalAnswer::Closed);
}

TEST_F(MessageDialogTest, SizesScaleWithTheScreenDpiAndTheDialogIsCentred)
{
    struct Case {
        MessageKind mode;
        qreal dpi;
        QSize size;
        bool indicator;
    };
    // Sizes are the 96-DPI size times dpi/96; for example, 550×210 becomes 825×315 at 144.
    const Case cases[] = {
        {MessageKind::Error, 96, {550, 210}, false},  {MessageKind::Error, 144, {825, 315}, false},
        {MessageKind::Login, 96, {500, 360}, true},   {MessageKind::Login, 144, {750, 540}, true},
        {MessageKind::Button, 96, {500, 280}, false}, {MessageKind::Button, 144, {750, 420}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " at " << c.dpi << " dpi");
        dpi = c.dpi;
        EXPECT_EQ(MessageDialog::modeSize(c.mode, c.dpi), c.size);
        QSize shown;
        QPoint at;
        bool indicator = false;
        show(c.mode, QStringLiteral("Удаление записи"),
             QStringLiteral("Вы действительно хотите удалить выбранную запись?"), [&] {
            shown = dialog.size();
            at = dialog.pos();
            indicator = child<QLabel>("lblLocale")->isVisible();
            // Screenshots are saved only when the environment variable is set, and only at the
            // base DPI.
            if (qEnvironmentVariableIsSet("KANTIRA_UI_SCREENSHOTS") && c.dpi == 96)
                dialog.grab().save(QStringLiteral("/tmp/kantira-dialog-%1.png").arg(int(c.mode)));
            QTest::keyClick(keyTarget(), Qt::Key_Escape);
        });
        EXPECT_EQ(shown, c.size);
        const QRect screen = test::kPrimaryScreen;
        // Centred means half the spare screen space on each axis, using integer division.
        EXPECT_EQ(at, QPoint((screen.width() - c.size.width()) / 2, (screen.height() - c.size.height()) / 2));
        EXPECT_EQ(indicator, c.indicator);
    }
}

// Each title shows whole left of "Закрыть" (and of the layout sign on the
// login page): a long one in a smaller font, one too long even so cut, with
// the whole title in its tooltip.
TEST_F(MessageDialogTest, TitlesAreNeverHiddenUnderTheCloseButton)
{
    const struct {
        MessageKind kind;
        const char* title;
        bool whole;
    } cases[] = {
        {MessageKind::Button, "Удаление записи", true},
        {MessageKind::Button, "Отмена ввода", true},
        {MessageKind::Error, "Ошибка!", true},
        {MessageKind::Login, "Вход в программу", true},
        {MessageKind::Error, "Очень длинный заголовок, которому не хватит места ни при каком шрифте", false},
    };
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        show(c.kind, title, QStringLiteral("Текст"), [&] {
            auto* label = child<QLabel>("lblInfo");
            QWidget* close = child<QWidget>("pnlCloseHolder");
            QWidget* locale = child<QWidget>("lblLocale");
            // On the login page the layout sign sits between the title and the close button, so it
            // is the right bound.
            const int right = locale->isVisible() ? locale->x() : close->x();
            const QRect text = label->contentsRect().translated(label->pos());
            // The rendered text must fit the label's contents rect and end before the bound, so it
            // is neither clipped nor covered.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), text.width()) << c.title;
            EXPECT_LE(text.right(), right) << c.title;
            // Shrinking a long title stops at 24 px; beyond that the text is cut instead.
            EXPECT_GE(label->font().pixelSize(), 24) << c.title;
            EXPECT_EQ(label->text() == title, c.whole) << c.title;
            // The tooltip is empty for a whole title and carries the full title only when it was
            // cut.
            EXPECT_EQ(label->toolTip(), c.whole ? QString() : title) << c.title;
            // The layout sign stays legible on its grey.
            if (locale->isVisible()) {
                const QPalette p = locale->palette();
                // The contrast is measured from the label's own palette colours against
                // kLegibleContrast.
                EXPECT_GE(contrastRatio(p.color(QPalette::WindowText), p.color(QPalette::Window)), kLegibleContrast);
            }
            QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton);
        });
    }
}

TEST_F(MessageDialogTest, MessagesInARowShowTheirOwnTextsAndPreviewKeepsThePreviousLook)
{
    QString info, error;
    show(MessageKind::Error, QStringLiteral("Ошибка!"), QStringLiteral("Первое"), [&] {
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    });
    show(MessageKind::Error, QStringLiteral("Внимание"), QStringLiteral("Второе"), [&] {
        info = child<QLabel>("lblInfo")->text();
        error = child<QLabel>("lblError")->text();
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    });
    EXPECT_EQ(info, QStringLiteral("Внимание"));
    EXPECT_EQ(error, QStringLiteral("Второе"));
    // Although the first dialog ended at alpha 0, the captured value shows the second one starts
    // below full opacity.
    EXPECT_LT(alphaWhenOpened, 255) << "the second fades in from transparent as well";

    // The login shown at 144 DPI leaves the 750×540 size, which the following preview keeps
    // instead of computing its own.
    dpi = 144;
    show(MessageKind::Login, QStringLiteral("Вход"), QString(), [&] { QTest::keyClick(keyTarget(), Qt::Key_Escape); });
    QSize size;
    QString page;
    bool indicator = false;
    show(MessageKind::Preview, QStringLiteral("Просмотр"), QStringLiteral("не показывается"), [&] {
        size = dialog.size();
        page = currentPage();
        indicator = child<QLabel>("lblLocale")->isVisible();
        info = child<QLabel>("lblInfo")->text();
        error = child<QLabel>("lblError")->text();
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
    });
    EXPECT_EQ(size, QSize(750, 540)) << "the size the login left";
    EXPECT_TRUE(indicator);
    EXPECT_EQ(page, QStringLiteral("tsError"));
    EXPECT_EQ(info, QStringLiteral("Просмотр"));
    // Preview shows its title but keeps the error text from the earlier Error message.
    EXPECT_EQ(error, QStringLiteral("Второе")) << "preview ignores its text";
}

TEST_F(MessageDialogTest, RefusedLoginShakesAndKeepsTheTextsThenALaterOneIsAdmitted)
{
    QString loginShown, passwordShown, passwordMasked, indicatorOnLogin, indicatorOnPassword;
    bool stayedOpen = false;
    int maxShift = 0;
    QPoint origin, afterShake;
    const std::optional<ModalAnswer> result = show(MessageKind::Login, QStringLiteral("Вход в систему"), QString(), [&] {
        auto* login = child<LineEdit>("edtLogin");
        auto* password = child<LineEdit>("edtPassword");
        waitForFadeIn();
        login->setFocus();
        indicatorOnLogin = child<QLabel>("lblLocale")->text();
        typeText(login, QStringLiteral("иванов"));
        password->setFocus();
        indicatorOnPassword = child<QLabel>("lblLocale")->text();
        typeText(password, QStringLiteral("secret"));

        origin = dialog.pos();
        // Polls every 2 ms during the shake to record the largest Manhattan distance from the
        // origin.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            maxShift = std::max(maxShift, (dialog.pos() - origin).manhattanLength());
        });
        sampler.start(2);
        QTest::keyClick(password, Qt::Key_Return);
        const auto shaking = [&] {
            return !dialog.findChildren<QVariantAnimation*>(QStringLiteral("kantiraAnimation.position")).isEmpty();
        };
        EXPECT_TRUE(shaking());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shaking(); }, 3000));
        // A short wait after the animation object goes lets the sampler see any final move.
        QTest::qWait(50);
        sampler.stop();

        // The refusal must leave the form open, not closing and fully opaque.
        stayedOpen = dialog.isVisible() && !dialog.isClosing() && windowAlpha(&dialog) == 255;
        afterShake = dialog.pos();
        loginShown = login->text();
        passwordShown = password->text();
        passwordMasked = password->displayText();
        if (qEnvironmentVariableIsSet("KANTIRA_UI_SCREENSHOTS"))
            dialog.grab().save(QStringLiteral("/tmp/kantira-login.png"));

        // The same texts are submitted again, now admitted, which closes the dialog with
        // Confirmed.
        admit = true;
        QTest::keyClick(password, Qt::Key_Return);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_GT(maxShift, 0) << "the window shook";
    EXPECT_EQ(afterShake, origin);
    EXPECT_EQ(loginShown, QStringLiteral("ИВАНОВ"));
    // The password edit is upper-cased too, while displayText shows one mask character per letter.
    EXPECT_EQ(passwordShown, QStringLiteral("SECRET"));
    EXPECT_EQ(passwordMasked, QStringLiteral("******"));
    // The layout sign follows the focused edit: it reads РУ on the login and EN on the password.
    EXPECT_EQ(indicatorOnLogin, QStringLiteral("РУ"));
    EXPECT_EQ(indicatorOnPassword, QStringLiteral("EN"));
    EXPECT_EQ(checks, QStringList({QStringLiteral("ИВАНОВ|SECRET"), QStringLiteral("ИВАНОВ|SECRET")}))
        << "both edits reach the check in upper case, unchanged after the refusal";
    EXPECT_EQ(result, ModalAnswer::Confirmed);
}

TEST_F(MessageDialogTest, InstallationThatCannotCheckLoginsSaysSoWithoutShaking)
{
    dialog.setLoginCheck([this](const QString& login, const QString& password) {
        checks << login + QLatin1Char('|') + password;
        // NotConfigured is a refusal kind that gives a notice instead of a shake; the form stays
        // open until Escape.
        return LoginResult(Unexpected{LoginRefusal{LoginRefusal::Kind::NotConfigured, {}}});
    });
    LoginAnswer answer;
    bool stayedOpen = false;
    const std::optional<ModalAnswer> result = show(MessageKind::Login, QStringLiteral("Вход"), QString(), [&] {
        answer = submitLogin();
        stayedOpen = dialog.isVisible() && !dialog.isClosing();
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
    });
    EXPECT_EQ(checks, QStringList{QStringLiteral("ПРОВИЗОР|SECRET")});
    EXPECT_FALSE(answer.shook);
    EXPECT_TRUE(answer.noticeShown);
    EXPECT_EQ(answer.notice, loginNotConfiguredText());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, ModalAnswer::Closed);

    // The next login form starts without the notice.
    bool noticeAtStart = true;
    show(MessageKind::Login, QStringLiteral("Вход"), QString(), [&] {
        noticeAtStart = child<QLabel>("lblLoginNotice")->isVisible();
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
    });
    EXPECT_FALSE(noticeAtStart);
}

// The register's reason goes beneath the notice, and a server that did not
// answer is not blamed on the installation.
TEST_F(MessageDialogTest, LoginNoticeShowsTheRegistersReasonBeneathIt)
{
    const struct {
        LoginRefusal refusal;
        QString notice;
    } cases[] = {
        {{LoginRefusal::Kind::NotConfigured,
          {RegisterError::Reason::Refused, 403, QStringLiteral("Authentication Failed: invalid password")}},
         loginNotConfiguredText() + QStringLiteral("\nAuthentication Failed: invalid password")},
        {{LoginRefusal::Kind::NotReached, {RegisterError::Reason::Unreachable, 0, {}}},
         loginNotReachedText() + QStringLiteral("\nСоединение с сервером не установлено.")},
    };
    for (const auto& c : cases) {
        // Capturing c by reference holds because the loop variable lives through the whole show
        // call.
        dialog.setLoginCheck([&c](const QString&, const QString&) { return LoginResult(Unexpected{c.refusal}); });
        LoginAnswer answer;
        show(MessageKind::Login, QStringLiteral("Вход"), QString(), [&] {
            answer = submitLogin();
            QTest::keyClick(keyTarget(), Qt::Key_Escape);
        });
        EXPECT_FALSE(answer.shook) << answer.notice.toStdString();
        EXPECT_TRUE(answer.noticeShown);
        EXPECT_EQ(answer.notice, c.notice);
    }
}

TEST_F(MessageDialogTest, LoginFormStartsEmptyEachTime)
{
    QString loginAtStart = QStringLiteral("?"), passwordAtStart = QStringLiteral("?");
    show(MessageKind::Login, QStringLiteral("Вход"), QString(), [&] {
        // Typing before Escape shows that a form closed without a check is still cleared for the
        // next show.
        typeText(child<QWidget>("edtLogin"), QStringLiteral("user"));
        typeText(child<QWidget>("edtPassword"), QStringLiteral("pw"));
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
    });
    show(MessageKind::Login, QStringLiteral("Вход"), QString(), [&] {
        loginAtStart = child<LineEdit>("edtLogin")->text();
        passwordAtStart = child<LineEdit>("edtPassword")->text();
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
    });
    EXPECT_EQ(loginAtStart, QString());
    EXPECT_EQ(passwordAtStart, QString());
    EXPECT_TRUE(checks.isEmpty()) << "Esc runs no login check";
}

TEST_F(MessageDialogTest, AFailingLoginCheckClosesTheDialogAndReachesTheCaller)
{
    dialog.setLoginCheck([](const QString&, const QString&) -> LoginResult {
        throw std::runtime_error("нет связи с сервером");
    });
    // This test bypasses show() because ShowModalForm must let the exception out rather than
    // return an answer.
    QTimer::singleShot(0, &dialog, [this] { QTest::keyClick(child<QWidget>("edtLogin"), Qt::Key_Return); });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &dialog, [this] { dialog.done(-1); });
    guard.start(5000);
    // The exception leaves ShowModalForm only after the dialog is hidden and the dimming is
    // removed, as the next two checks require.
    EXPECT_THROW(dialog.ShowModalForm(MessageKind::Login, QStringLiteral("Вход"), QString()), std::runtime_error);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(GrayOutOverlay::instance().isShown());

    admit = true;
    // Replaces the throwing check, so the following show confirms that the dialog recovers on the
    // next call.
    dialog.setLoginCheck([](const QString&, const QString&) { return LoginResult(); });
    EXPECT_EQ(show(MessageKind::Login, QStringLiteral("Вход"), QString(),
                   [&] { QTest::keyClick(child<QWidget>("edtLogin"), Qt::Key_Return); }),
              ModalAnswer::Confirmed)
        << "the next call works as usual";
}

} // namespace
