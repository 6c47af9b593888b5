// The presentation overlay's base under the offscreen platform with short
// timers: its actions, fading on inactivity and back on pointer activity,
// and the hot keys and mouse actions it suspends while it lives.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <memory>

#include "kscene/camera/kcameracontext.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "viewer/windows/kpresentationmodewidget.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/view/kmouseactionsettings.h"
#include "vyrwidgets/view/kshortcuthandler.h"

namespace {

// Drives the presentation overlay through a subclass that opens up the base's inner calls, on a
// plain window with its own camera. The tests send pointer and wheel events to the window and poll
// for visibility, because fading runs on timers. Settings, mouse actions and the shortcut handler
// are shared by the whole process, so SetUp and TearDown put them into a known state. Each overlay
// lives inside its test and is gone before TearDown destroys the window and camera it was given.
class Overlay : public KPresentationModeWidget {
public:
    using KPresentationModeWidget::KPresentationModeWidget;
    using KPresentationModeWidget::addFadingWidget;
    using KPresentationModeWidget::fadeIn;
    using KPresentationModeWidget::removeFadingWidget;
    using KPresentationModeWidget::setAutoHide;
};

class Presentation : public ::testing::Test {
protected:
    // The settings path must be set before an overlay is made, since auto-hide is read from there
    // at construction.
    void SetUp() override
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.xml")));
        KMouseActionSettings::instance()->reset();
        m_windowHolder = std::make_unique<QWidget>();
        m_cameraHolder = std::make_unique<KCameraContext>();
        m_windowHolder->resize(600, 400);
    }
    // The settings path is cleared while m_dir still exists, so nothing refers to the temporary
    // file once the fixture is destroyed.
    void TearDown() override
    {
        m_windowHolder.reset();
        m_cameraHolder.reset();
        KShortcutHandler::instance()->setSystemInitialized(false);
        KSettings::setFilePath(QString());
    }

    // An overlay with a registered frame, both shown in the window.
    std::unique_ptr<Overlay> makeShown(QFrame *&frame)
    {
        // The overlay covers x from 200 up to 400 over the full height, the frame the lower left
        // corner from (0, 300). Hence (250, 10) hits the overlay, (10, 310) the frame and (150,
        // 50) neither.
        auto overlay = std::make_unique<Overlay>(win(), cam(), 20);
        overlay->setGeometry(200, 0, 200, 400);
        // The delay leaves time to look at the shown state before the fade, which then takes only
        // 30 ms.
        overlay->setHideDelay(400);
        overlay->setFadeDuration(30);
        // The window owns the frame; the overlay merely has it registered for fading, so a test
        // may delete it early.
        frame = new QFrame(win());
        frame->setGeometry(0, 300, 100, 100);
        overlay->addFadingWidget(frame);
        win()->show();
        overlay->show();
        frame->show();
        return overlay;
    }
    // Both positions are given by the caller because the overlay compares global ones to see
    // whether the pointer moved. The event is delivered before the call returns.
    void moveTo(QPoint pos, QPoint global)
    {
        QMouseEvent move(QEvent::MouseMove, pos, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(win(), &move);
    }

    testsupport::TempDir m_dir;
    // Made once the application exists; ctest runs each test on its own.
    std::unique_ptr<QWidget> m_windowHolder;
    std::unique_ptr<KCameraContext> m_cameraHolder;
    QWidget *win() const { return m_windowHolder.get(); }
    KCameraContext *cam() const { return m_cameraHolder.get(); }
};

} // namespace

TEST_F(Presentation, ActionsDriveTheCameraAndReportRequests)
{
    // Set before the overlay exists, to show that its actions start out from the camera's current
    // mode.
    cam()->setLeftButtonMode(KCMM_PAN);
    // The last argument is a transparency in percent, so 0 gives an opacity of 1.
    Overlay overlay(win(), cam(), 0);
    EXPECT_FLOAT_EQ(overlay.fadeOpacity(), 1.0f);
    EXPECT_FALSE(overlay.tumbleAction()->isChecked());
    EXPECT_TRUE(overlay.panAction()->isChecked());
    EXPECT_EQ(overlay.tumbleAction()->toolTip(), QStringLiteral("Tumble Camera"));
    EXPECT_EQ(overlay.exitAction()->toolTip(), QStringLiteral("Exit presentation mode"));
    EXPECT_TRUE(overlay.exitAction()->text().isEmpty());

    overlay.dollyAction()->trigger();
    EXPECT_EQ(cam()->leftButtonMode(), KCMM_DOLLY);

    // No call to the overlay follows, so it has to pick up the lock from the camera itself.
    cam()->setLocked(true);
    for (QAction *a : {overlay.tumbleAction(), overlay.panAction(), overlay.dollyAction(), overlay.resetCameraAction()})
        EXPECT_FALSE(a->isEnabled());
    cam()->setLocked(false);
    EXPECT_TRUE(overlay.resetCameraAction()->isEnabled());

    QSignalSpy shot(&overlay, &KPresentationModeWidget::screenshot);
    QSignalSpy exit(&overlay, &KPresentationModeWidget::requestExit);
    QSignalSpy full(&overlay, &KPresentationModeWidget::requestFullscreen);
    overlay.screenshotAction()->trigger();
    overlay.exitAction()->trigger();
    overlay.configuratorAction()->trigger();
    EXPECT_EQ(shot.count(), 1);
    EXPECT_EQ(exit.count(), 1);
    EXPECT_EQ(full.count(), 1);

    win()->resize(600, 400);
    overlay.resize(200, 10);
    // The width of 200 is kept and centred, (600 - 200) / 2 = 200, while the height grows from 10
    // to the window's 400.
    overlay.fitToParent();
    EXPECT_EQ(overlay.geometry(), QRect(200, 0, 200, 400));
}

TEST_F(Presentation, FadesOutAfterInactivityAndBackOnPointerMove)
{
    QFrame *frame = nullptr;
    auto overlay = makeShown(frame);
    EXPECT_TRUE(overlay->hideTimer().isActive());
    // Waiting for the fade to end as well matters: the moves below must meet a settled overlay,
    // not one still on its way out.
    QTRY_VERIFY_WITH_TIMEOUT(frame->isHidden() && overlay->isHidden() && !overlay->isFading(), 5000);

    // Outside every registered rectangle, or without moving: nothing.
    moveTo(QPoint(150, 50), QPoint(1150, 50));
    // This point lies inside the frame, but the global position is the same as before, so it does
    // not count as movement.
    moveTo(QPoint(10, 310), QPoint(1150, 50));
    // More than three times the fade duration, so a fade-in started by mistake would be visible by
    // now.
    QTest::qWait(100);
    EXPECT_TRUE(frame->isHidden());

    // The pointer is over the frame alone, yet the overlay comes back with it: all registered
    // widgets fade together.
    moveTo(QPoint(10, 310), QPoint(1010, 310));
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible() && overlay->isVisible() && !overlay->isFading(), 5000);

    // A wheel over the overlay counts too, and restarts the countdown.
    QTRY_VERIFY_WITH_TIMEOUT(frame->isHidden(), 5000);
    QWheelEvent wheel(QPointF(250, 100), QPointF(1250, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(win(), &wheel);
    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), 5000);
}

TEST_F(Presentation, AutoHideOffStopsFadingAndIsRemembered)
{
    QFrame *frame = nullptr;
    auto overlay = makeShown(frame);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(frame->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_NEAR(effect->opacity(), 0.8, 1e-6); // transparency 20 %
    overlay->autoHideAction()->setChecked(false);
    EXPECT_FALSE(overlay->hideTimer().isActive());
    // The default passed is true, so false can only come from the stored value.
    EXPECT_FALSE(KSettings(QStringLiteral("presentationmode")).value(QStringLiteral("auto_hide"), true).toBool());
    // Longer than the hide delay and the fade together, 400 + 30 ms, so a countdown still running
    // would have hidden the frame.
    QTest::qWait(600);
    EXPECT_TRUE(frame->isVisible());

    Overlay next(win(), cam(), 0);
    EXPECT_FALSE(next.autoHide());
    EXPECT_FALSE(next.autoHideAction()->isChecked());
}

TEST_F(Presentation, HotKeysAndMouseActionsSuspendedWhileShown)
{
    // Has to precede the overlay, which suspends shortcuts and mouse actions only when the system
    // is initialised.
    KShortcutHandler::instance()->setSystemInitialized(true);
    QAction pause(win());
    pause.setShortcut(QKeySequence(Qt::CTRL + Qt::Key_P));
    win()->addAction(&pause);
    // Only pause is registered with the handler; close is merely an action of the window, and both
    // must fall silent.
    KShortcutHandler::instance()->registerAction(QStringLiteral("rt.bPause"), &pause);
    QAction close(win());
    close.setShortcut(QKeySequence(Qt::Key_Escape));
    win()->addAction(&close);
    QSignalSpy paused(&pause, &QAction::triggered);
    QSignalSpy closed(&close, &QAction::triggered);
    // The events go straight to the actions, so the result does not depend on keyboard focus or an
    // active window.
    auto press = [&] {
        QShortcutEvent p(pause.shortcut(), 0);
        QApplication::sendEvent(&pause, &p);
        QShortcutEvent c(close.shortcut(), 0);
        QApplication::sendEvent(&close, &c);
    };

    const int positions[] = {5, 8, 9, 10};
    {
        QFrame *frame = nullptr;
        // The overlay lives only to the end of this block; its destruction is what must bring
        // everything back.
        auto overlay = makeShown(frame);
        press();
        EXPECT_EQ(paused.count(), 0);
        EXPECT_EQ(closed.count(), 0);
        for (int p : positions)
            if (KMouseAction *a = KMouseActionSettings::instance()->action(p)) {
                EXPECT_FALSE(a->enabled) << p;
            }
    }
    // A count of exactly one also shows that the presses made during suspension were dropped and
    // not saved up.
    press();
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(closed.count(), 1);
    for (int p : positions)
        if (KMouseAction *a = KMouseActionSettings::instance()->action(p)) {
            EXPECT_TRUE(a->enabled) << p;
        }
    // The handler outlives this test while pause is a local, so the entry must go before the
    // action does.
    KShortcutHandler::instance()->unregisterAction(QStringLiteral("rt.bPause"));
}

TEST_F(Presentation, UninitialisedShortcutSystemIsLeftAlone)
{
    // Enabled explicitly, so that a suspension would show as a change. The shortcut system is not
    // initialised in this test.
    KMouseActionSettings::instance()->action(5)->enabled = true;
    Overlay overlay(win(), cam(), 0);
    EXPECT_TRUE(KMouseActionSettings::instance()->action(5)->enabled);
}

TEST_F(Presentation, DeletedFadingWidgetDropsOut)
{
    QFrame *frame = nullptr;
    auto overlay = makeShown(frame);
    // Deleted while still registered and before the hide timer fires, so both the hit test and the
    // later fade have to cope with its absence.
    delete frame;
    EXPECT_FALSE(overlay->isOverFadingWidget(QPoint(10, 310)));
    EXPECT_TRUE(overlay->isOverFadingWidget(QPoint(250, 10)));
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isHidden(), 5000);
}
