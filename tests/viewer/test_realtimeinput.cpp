// The real-time view's input mapping and overlay messages, without a view.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "support/qtapp.h"
#include "viewer/windows/overlaytextpainter.h"
#include "viewer/windows/realtimeinput.h"
#include "vyrwidgets/view/kmouseactionsettings.h"

using viewer::OverlayTextPainter;
using viewer::RealtimeInput;

// Checks how buttons and keys choose a navigation mode, how a drag holds on to its mode, and how
// overlay messages are timed, worded and placed. The bindings sit in one KMouseActionSettings
// instance shared by the whole process, so the tests that rely on them reset it first. A
// RealtimeInput is then fed press, move and release calls directly, and the overlay is painted
// into an image, so neither test needs a window.
TEST(RealtimeInput, ButtonsAndModifiersMapToTheBoundNavigation)
{
    KMouseActionSettings::instance()->reset();
    // The buttons are matched as a whole set: left and right are each bound alone, but held
    // together they give kNone.
    const struct {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        int mode;
    } cases[] = {
        {Qt::NoButton, Qt::NoModifier, RealtimeInput::kNone},
        {Qt::LeftButton, Qt::NoModifier, RealtimeInput::kTumble},
        {Qt::MiddleButton, Qt::NoModifier, RealtimeInput::kPan},
        {Qt::LeftButton, Qt::ShiftModifier, RealtimeInput::kPan},
        {Qt::RightButton, Qt::NoModifier, RealtimeInput::kDolly},
        {Qt::LeftButton, Qt::AltModifier, RealtimeInput::kZoom},
        {Qt::LeftButton, Qt::ControlModifier, RealtimeInput::kNone},
        {Qt::LeftButton | Qt::RightButton, Qt::NoModifier, RealtimeInput::kNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RealtimeInput::dragModeFor(c.buttons, c.modifiers), c.mode) << int(c.buttons) << " " << int(c.modifiers);
    // The view's left-button mode hands the plain left drag to panning.
    KMouseActionSettings::instance()->setDefaultLeftMouseAction(KMouseActionSettings::instance()->action(1));
    EXPECT_EQ(RealtimeInput::dragModeFor(Qt::LeftButton, Qt::NoModifier), RealtimeInput::kPan);
    // Action 5 is the one behind Alt with the left button. Once disabled, the combination gives
    // kNone and does not fall back to the plain left drag, which is panning by now.
    KMouseActionSettings::instance()->action(5)->enabled = false;
    EXPECT_EQ(RealtimeInput::dragModeFor(Qt::LeftButton, Qt::AltModifier), RealtimeInput::kNone) << "disabled";
    // The changed bindings would otherwise last into later tests in this process.
    KMouseActionSettings::instance()->reset();
}

TEST(RealtimeInput, ADragKeepsTheModeItStartedWith)
{
    testsupport::widgetApp();
    KMouseActionSettings::instance()->reset();
    // The mode is tracked without any of the three objects the constructor takes.
    RealtimeInput input(nullptr, nullptr, nullptr);
    input.mouseMoved({5, 5}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(input.moved()) << "no press yet";
    input.mousePressed({0, 0}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(input.dragMode(), RealtimeInput::kTumble);
    // Shift with the left button is bound to panning, but this drag began as a tumble, so the move
    // is ignored rather than switching modes.
    input.mouseMoved({5, 0}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(input.moved()) << "the pan binding does not take over";
    // With Shift up again the buttons match the drag's own mode, and moves count once more.
    input.mouseMoved({6, 0}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(input.moved());
    // The buttons passed are those still down after the release, so none here, and the drag ends.
    input.mouseReleased({6, 0}, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(input.dragMode(), RealtimeInput::kNone);
    QSignalSpy reset(&input, &RealtimeInput::resetTimer);
    input.wheelMoved(120, Qt::NoModifier);
    EXPECT_EQ(reset.count(), 0) << "no command controller to apply it";
}

TEST(OverlayTextPainter, TimedMessagesEndAndUnknownNumbersShowNothing)
{
    testsupport::widgetApp();
    OverlayTextPainter overlay;
    EXPECT_EQ(overlay.message(), 0);
    EXPECT_TRUE(overlay.text().isEmpty());
    const char *texts[] = {"", "Rendering complete", "Press Esc to exit Presentation Mode",
                           "Enter Presentation Mode to show panels", "Camera is locked", "Screenshot saved", ""};
    // Numbers 1 to 5 have texts; 0, 6 and -1 lie outside them and must give an empty string.
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(OverlayTextPainter::messageText(n), QLatin1String(texts[n])) << n;
    EXPECT_TRUE(OverlayTextPainter::messageText(-1).isEmpty());

    // A duration of 0 starts no timer, so the message stays until another replaces it.
    overlay.setMessage(OverlayTextPainter::kRenderingComplete, 0);
    EXPECT_FALSE(overlay.timer().isActive()) << "untimed";
    overlay.setMessage(OverlayTextPainter::kScreenshotSaved, 40);
    EXPECT_EQ(overlay.text(), QStringLiteral("Screenshot saved"));
    // qWaitFor runs the event loop, which the timer needs to fire, and returns as soon as the
    // message is cleared; 2000 ms is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.message() == 0; }, 2000));
    EXPECT_TRUE(overlay.text().isEmpty());

    // The box is centred in the painted width, 10 pixels from the top.
    overlay.setMessage(OverlayTextPainter::kCameraLocked, 0);
    QImage target(400, 100, QImage::Format_ARGB32);
    // On a fully transparent image, a pixel with any alpha is one the overlay painted.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    overlay.draw(&painter, 400);
    painter.end();
    const QRect box = overlay.box(400);
    EXPECT_EQ(box.top(), 10);
    // Halving an odd width drops half a pixel, hence the tolerance: a box 151 wide starts at 124,
    // and 124 + 75 = 199, one short of 200.
    EXPECT_LE(std::abs(box.left() + box.width() / 2 - 200), 1);
    EXPECT_NE(qAlpha(target.pixel(box.center())), 0);
    // This point is near the left edge, away from the centred box, and must stay unpainted.
    EXPECT_EQ(qAlpha(target.pixel(2, 50)), 0);
}
