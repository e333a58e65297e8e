/*
 * Checks the screen-dimming overlay. One ShowGrayOut puts a window on each of the two test
 * screens, and each window is visible, black, at kGrayOutAlpha, disabled, frameless and
 * transparent for input. A repeated show reuses those windows. HideGrayOut destroys them, and a
 * later show builds them again.
 */
#include "client/ui/common/gray_out_overlay.h"

#include "client/ui/common/animation.h"
#include "widget_test_environment.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kantira::ui;

namespace {

TEST(GrayOutOverlay, OneDimmingWindowCoversEachScreenAndASecondCallAddsNone)
{
    // The test environment provides exactly two screens, and every index into expected below
    // relies on that.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ShowGrayOut();
    const QList<QWidget*> windows = GrayOutOverlay::instance().windows();
    ASSERT_EQ(windows.size(), 2);
    const QRect expected[] = {test::kPrimaryScreen, test::kSecondScreen};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QWidget* w = windows[i];
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->geometry(), expected[i]);
        EXPECT_EQ(w->screen(), QGuiApplication::screens().at(i));
        EXPECT_EQ(windowAlpha(w), kGrayOutAlpha);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTransparentForInput));
    }

    ShowGrayOut();
    EXPECT_EQ(GrayOutOverlay::instance().windows(), windows) << "the same windows, no new ones";

    // A QPointer turns null when its widget is deleted, so the test can see the destruction
    // without touching a dangling pointer.
    const QPointer<QWidget> first = windows[0];
    HideGrayOut();
    EXPECT_FALSE(GrayOutOverlay::instance().isShown());
    EXPECT_TRUE(first.isNull()) << "hiding destroys the windows";

    ShowGrayOut();
    EXPECT_EQ(GrayOutOverlay::instance().windows().size(), 2) << "shown again after hiding";
    // Hiding again leaves the singleton with no windows for later tests.
    HideGrayOut();
}

} // namespace
