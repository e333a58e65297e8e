/*
 * These tests drive the animation helpers in two ways and check the widget state they leave
 * behind. Some run an animation in real time, pumping the event loop with QTest waits and timing
 * it with QElapsedTimer. Others pause the returned animation and seek it by hand, which makes each
 * intermediate value exact. The checks cover alpha, background colour and position, how many times
 * the completion action runs, and how a new animation replaces one of the same kind.
 */
#include "client/ui/common/animation.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kantira::ui;

namespace {

// Reads the palette entry for the widget's own background role, which is the same role the colour
// case writes before it animates.
QColor background(const QWidget& w)
{
    return w.palette().color(w.backgroundRole());
}

TEST(Animation, FadeRunsInRealTimeToItsTargetAndCompletesOnce)
{
    QWidget form;
    setWindowAlpha(&form, 0);
    int completed = 0;
    QElapsedTimer clock;
    clock.start();
    FadeTo(&form, 255, [&] { ++completed; });
    // qWaitFor keeps the event loop turning so the animation's timer can tick, and it gives up
    // after 3000 ms instead of hanging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed > 0; }, 3000));
    // The 20 ms of slack allows for timer granularity, but a fade that ends clearly early fails
    // here.
    EXPECT_GE(clock.elapsed(), AnimationDuration - 20);
    EXPECT_EQ(windowAlpha(&form), 255);
    // Waiting a further 50 ms after completion would catch the action being run a second time.
    QTest::qWait(50);
    EXPECT_EQ(completed, 1);
}

// Each kind of animation at a quarter, half and full time: the quadratic ease
// has covered 1/16, 1/4 and all of the way; the action runs once, at the end.
TEST(Animation, EachKindEasesInQuadraticallyAndEndsAtItsTarget)
{
    // The start function returns the animation so the loop can pause and seek it. The read
    // function turns widget state into a fraction of the way from 0 to the target, so one set of
    // expectations serves every kind.
    struct Case {
        const char* name;
        std::function<QAbstractAnimation*(QWidget&, CompletionAction)> start;
        std::function<double(const QWidget&)> read; // progress 0..1 of the way
    };
    const Case cases[] = {
        {"fade",
         [](QWidget& w, CompletionAction done) {
             setWindowAlpha(&w, 0);
             return FadeTo(&w, 160, std::move(done));
         },
         [](const QWidget& w) { return windowAlpha(&w) / 160.0; }},
        {"colour",
         [](QWidget& w, CompletionAction done) {
             QPalette p = w.palette();
             p.setColor(w.backgroundRole(), QColor(0, 0, 0));
             w.setPalette(p);
             // The target red is twice its green, so the check in the reader confirms the channels
             // share one progress value.
             return AnimateColour(&w, QColor(160, 80, 32), std::move(done));
         },
         [](const QWidget& w) {
             const QColor c = background(w);
             EXPECT_EQ(c.red(), 2 * c.green()) << "channels move together";
             // At a quarter of the time, red should be about 160/16 = 10.
             return c.red() / 160.0;
         }},
        {"slide horizontally",
         [](QWidget& w, CompletionAction done) {
             w.move(0, 40);
             return SlideControl(&w, 160, false, std::move(done));
         },
         [](const QWidget& w) {
             EXPECT_EQ(w.y(), 40) << "the other edge stays";
             return w.x() / 160.0;
         }},
        {"slide vertically",
         [](QWidget& w, CompletionAction done) {
             w.move(40, 0);
             return SlideControl(&w, 160, true, std::move(done));
         },
         [](const QWidget& w) {
             EXPECT_EQ(w.x(), 40) << "the other edge stays";
             return w.y() / 160.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets fresh widgets, so no animation from an earlier case is still attached.
        QWidget parent;
        QWidget w(&parent, Qt::Window);
        w.resize(50, 30);
        int completed = 0;
        QAbstractAnimation* animation = c.start(w, [&] { ++completed; });
        // Pausing stops the timer, so setCurrentTime alone decides progress, whatever the wall
        // clock does.
        animation->pause();
        animation->setCurrentTime(AnimationDuration / 4);
        // Quadratic ease-in covers t² of the way: t = 1/4 gives 1/16 (10 of 160) and t = 1/2 gives
        // 1/4 (40 of 160). The 0.01 tolerance absorbs integer rounding of alpha, colour channels
        // and pixels.
        EXPECT_NEAR(c.read(w), 1.0 / 16, 0.01);
        animation->setCurrentTime(AnimationDuration / 2);
        EXPECT_NEAR(c.read(w), 0.25, 0.01);
        EXPECT_EQ(completed, 0);
        animation->setCurrentTime(AnimationDuration);
        EXPECT_DOUBLE_EQ(c.read(w), 1.0);
        // Slides change only position, never size.
        EXPECT_EQ(w.size(), QSize(50, 30));
        // Seeking to the full duration finishes the animation, which runs its action exactly once.
        EXPECT_EQ(completed, 1);
    }
}

TEST(Animation, SecondAnimationCancelsTheFirstAndStartsWhereItStood)
{
    QWidget form;
    setWindowAlpha(&form, 0);
    int firstDone = 0, secondDone = 0;
    // The cast requires FadeTo to return a QVariantAnimation, so that startValue and duration can
    // be inspected.
    auto* first = qobject_cast<QVariantAnimation*>(FadeTo(&form, 255, [&] { ++firstDone; }));
    ASSERT_NE(first, nullptr);
    first->pause();
    // Halfway with the ease gives roughly 255/4 ≈ 64, strictly between the ends, as the next
    // asserts demand.
    first->setCurrentTime(AnimationDuration / 2);
    const int stoodAt = windowAlpha(&form);
    ASSERT_GT(stoodAt, 0);
    ASSERT_LT(stoodAt, 255);

    QElapsedTimer clock;
    clock.start();
    auto* second = qobject_cast<QVariantAnimation*>(FadeTo(&form, 0, [&] { ++secondDone; }));
    ASSERT_NE(second, nullptr);
    // The replacement starts from the current alpha and still gets the full duration, even though
    // it has less distance to cover.
    EXPECT_EQ(second->startValue().toInt(), stoodAt);
    EXPECT_EQ(windowAlpha(&form), stoodAt) << "no jump when the second one starts";
    EXPECT_EQ(second->duration(), AnimationDuration);

    ASSERT_TRUE(QTest::qWaitFor([&] { return secondDone > 0; }, 3000));
    EXPECT_GE(clock.elapsed(), AnimationDuration - 20);
    EXPECT_EQ(windowAlpha(&form), 0);
    QTest::qWait(50);
    EXPECT_EQ(firstDone, 0) << "a cancelled animation runs no action";
    EXPECT_EQ(secondDone, 1);
    // Animations are direct children of the form, so none may remain once one has finished and the
    // other has been cancelled.
    EXPECT_TRUE(form.findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        << "finished and cancelled animations are released";
}

TEST(Animation, ShakeSwingsFivePixelsEachWayAndEndsWhereItStarted)
{
    QWidget form;
    form.move(300, 200);
    QAbstractAnimation* shake = ShakeForm(&form);
    shake->pause();
    int maxRight = 0, maxLeft = 0, maxDown = 0, maxUp = 0;
    int lastHorizontal = -1, firstVertical = -1;
    // Each millisecond is stepped, offset from the start point (300, 200), to record the extreme
    // swing in each direction.
    for (int t = 0; t <= AnimationDuration; ++t) {
        shake->setCurrentTime(t);
        const QPoint d = form.pos() - QPoint(300, 200);
        // At every moment the form may be displaced along one axis only.
        ASSERT_TRUE(d.x() == 0 || d.y() == 0) << "one direction at a time, t=" << t;
        maxRight = std::max(maxRight, d.x());
        maxLeft = std::max(maxLeft, -d.x());
        maxDown = std::max(maxDown, d.y());
        maxUp = std::max(maxUp, -d.y());
        if (d.x() != 0)
            lastHorizontal = t;
        if (d.y() != 0 && firstVertical < 0)
            firstVertical = t;
    }
    EXPECT_EQ(maxRight, 5);
    EXPECT_EQ(maxLeft, 5);
    EXPECT_EQ(maxDown, 5);
    EXPECT_EQ(maxUp, 5);
    EXPECT_LT(lastHorizontal, firstVertical) << "horizontal swings come first";
    EXPECT_EQ(form.pos(), QPoint(300, 200));
}

// A shake moves the window; it must not stop the window's fade, or a login
// refused while the dialog fades in would leave it half transparent.
TEST(Animation, MovingDoesNotCancelAFadeButASecondMoveCancelsTheFirst)
{
    QWidget form;
    setWindowAlpha(&form, 0);
    int fadeDone = 0, slideDone = 0;
    // A fade, then a slide, then a shake: the shake replaces the slide because both move the form,
    // while the fade keeps running.
    FadeTo(&form, 255, [&] { ++fadeDone; });
    SlideControl(&form, 100, false, [&] { ++slideDone; });
    ShakeForm(&form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fadeDone > 0; }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(windowAlpha(&form), 255);
    EXPECT_EQ(slideDone, 0) << "the shake replaced the slide";
}

} // namespace
