// The editors the environment panels are made of: the gradient model and
// its view, the scale, colour-slider, coordinate, date and time edits. Each
// reports the user's edits and never a value set by the program.
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTimeEdit>

#include "support/qtapp.h"
#include "vyrwidgets/editors/kcolorslideredit.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kcoordinateedit.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kgradient.h"
#include "vyrwidgets/editors/kgradientview.h"
#include "vyrwidgets/editors/kscalewidget.h"
#include "vyrwidgets/editors/ktimeslideredit.h"

namespace {

// Selecting the old text makes the typed keys replace it, and Return commits the entry.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST(GradientModel, HandlesStayBoundToTheirStopsAndReportEveryEdit)
{
    // The model is tested by itself here, with no view attached and without asking for the widget
    // application.
    KGradient g(KGradient::AlphaStops | KGradient::StopGain);
    QSignalSpy changed(&g, &KGradient::gradientChanged);
    KGradientStop a = g.addColorStop(0.25, KColor(vyrColor(2.f, 0.5f, 0.f)), 3.f);
    KGradientStop b = g.addAlphaStopHandle(0.75, 0.5);
    EXPECT_EQ(changed.count(), 2);
    ASSERT_TRUE(bool(a));
    EXPECT_FALSE(a.isAlpha());
    EXPECT_TRUE(b.isAlpha());
    // Linear colours beyond the display's range survive.
    EXPECT_FLOAT_EQ(a.color().getVyrColor().r, 2.f);
    EXPECT_FLOAT_EQ(a.gain(), 3.f);
    // A location past the end is clamped to 1.0 and still counts as an edit. Two additions, this
    // move and the change of alpha make the 4 signals expected below.
    a.setLocation(1.5);
    EXPECT_DOUBLE_EQ(a.location(), 1.0);
    b.setAlpha(0.2);
    EXPECT_NEAR(b.alpha(), 0.2, 1e-3);
    EXPECT_EQ(changed.count(), 4);
    QSignalSpy selected(&g, &KGradient::selectionChanged);
    g.setSelected(b);
    // Selecting the stop that is already selected is no change, so the second call must not emit.
    g.setSelected(b);
    EXPECT_EQ(selected.count(), 1);
    // Removing the selected stop also clears the selection. The handle b outlives its stop and
    // turns false, so code holding a handle can test it before use.
    EXPECT_TRUE(g.removeStop(b));
    EXPECT_FALSE(bool(b));
    EXPECT_FALSE(bool(g.selected()));
    // A handle of a removed stop edits nothing.
    b.setLocation(0.1);
    EXPECT_EQ(g.stops().size(), 1u);
}

TEST(GradientModel, APlainCopyTakesTheStopsOnly)
{
    KGradient g;
    // Added with a plain colour, the stop is named by an integer index, which setSlopes takes, and
    // not by a handle as in the test above.
    const int i = g.addColorStop(0.0, QColor(Qt::white));
    g.setSlopes(i, 0.5, 2.0);
    g.addColorStop(1.0, QColor(Qt::black));
    // QObject itself cannot be copied, so the class has to carry its stops over by its own copy
    // constructor and assignment. A slope set on the source must arrive with them.
    KGradient copy(g);
    EXPECT_EQ(copy.colorStopCount(), 2);
    EXPECT_DOUBLE_EQ(copy.stops()[0].slopeOut, 2.0);
    QSignalSpy changed(&copy, &KGradient::gradientChanged);
    KGradient other;
    other = copy;
    EXPECT_EQ(other.stops().size(), 2u);
    // Assigning from the copy only reads it, so it has no change to report.
    EXPECT_EQ(changed.count(), 0);
    // Halfway from white to black gives exactly 0.5, and the slopes set on the white stop do not
    // shift it.
    EXPECT_EQ(other.colorAt(0.5).r, 0.5f);
}

TEST(GradientView, ClicksSelectDragsMoveAndTheStopColourEditsTheSelectedStop)
{
    testsupport::widgetApp();
    // Declared before the view, which is handed its address, so the gradient is destroyed after
    // it.
    KGradient g;
    KGradientStop first = g.addColorStop(0.0, KColor(vyrColor(0, 0, 0)), 1.f);
    g.addColorStop(1.0, KColor(vyrColor(1, 1, 1)), 1.f);
    KGradientView view;
    view.setGradient(&g);
    view.resize(300, 80);
    view.show();
    // Handle positions depend on the real size of the ramp, so the mouse events wait until the
    // window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget *ramp = view.ramp();
    QSignalSpy changed(&g, &KGradient::gradientChanged);
    QTest::mousePress(ramp, Qt::LeftButton, {}, view.handleRect(first).center());
    EXPECT_EQ(g.selected(), first);
    EXPECT_TRUE(view.stopColorWidget()->isEnabled());
    // Built by hand so that the move carries the held left button, which marks it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(ramp->width() / 2, view.handleRect(first).center().y()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ramp, &move);
    QTest::mouseRelease(ramp, Qt::LeftButton, {}, QPoint(ramp->width() / 2, view.handleRect(first).center().y()));
    // The stop began at 0.0 and was dropped at half the ramp's width. The tolerance leaves room
    // for whole pixels.
    EXPECT_NEAR(first.location(), 0.5, 0.02);
    EXPECT_GE(changed.count(), 1);
    // A programmatic show of the stop's colour reports nothing.
    const int before = changed.count();
    // Clearing the selection first makes the next line a real change, so the view has to load the
    // stop's colour into its widget again.
    g.setSelected(KGradientStop());
    g.setSelected(first);
    EXPECT_EQ(changed.count(), before);
    // Emitting the widget's own signal stands in for a user's pick. It must reach the selected
    // stop as exactly one change, with no echo from the view showing the new colour.
    emit view.stopColorWidget()->colorUpdated(KColor(vyrColor(1, 0, 0)));
    // The view reads the widget's colour through the signal's value.
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_FLOAT_EQ(first.color().getVyrColor().r, 1.f);
    // A click on the ramp between the stops adds one there; Delete removes it.
    QTest::mouseClick(ramp, Qt::LeftButton, {}, QPoint(ramp->width() / 4, KGradientRamp::kHandle + 6));
    // The stops now sit near 0.5 and 1.0, so a click at a quarter of the width meets no handle and
    // adds a third.
    EXPECT_EQ(g.stops().size(), 3u);
    QTest::keyClick(ramp, Qt::Key_Delete);
    EXPECT_EQ(g.stops().size(), 2u);
}

TEST(ScaleWidget, ReportsTypedSizesWithinItsLimitsOnly)
{
    testsupport::widgetApp();
    KScaleWidget w(QStringLiteral("Size"));
    w.setLimits(true, 1e-5f, 1e-5f, 100.f, 100.f);
    QSignalSpy spy(&w, &KScaleWidget::scaleUpdated);
    w.set(10.f, 20.f, 1.f);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FLOAT_EQ(w.height(), 20.f);
    w.show();
    typeInto(w.widthEdit()->lineEdit(), QStringLiteral("250"));
    ASSERT_EQ(spy.count(), 1);
    // The typed 250 is held to the upper limit of 100. The signal carries both sizes, and the
    // height stays at 20 because the width is changed alone.
    EXPECT_FLOAT_EQ(spy[0][0].toFloat(), 100.f);
    EXPECT_FLOAT_EQ(spy[0][1].toFloat(), 20.f);
}

TEST(ColorSliderEdit, HueAndSaturationSpansAndOnlyUserEditsReport)
{
    testsupport::widgetApp();
    KColorSliderEdit hue(KColor(QColor(255, 0, 0), QString()), KColorSlider::HueMode, QStringLiteral("Hue"), false);
    KColorSliderEdit sat(KColor(QColor(255, 0, 0), QString()), KColorSlider::RGBMode, QStringLiteral("S"), false);
    EXPECT_EQ(hue.maximum(), 360);
    EXPECT_EQ(sat.maximum(), 100);
    QSignalSpy spy(&hue, &KColorSliderEdit::valueChanged);
    // The fraction must survive, so the value is not rounded to a whole step on its way through
    // the widget.
    hue.setValue(44.4);
    EXPECT_DOUBLE_EQ(hue.value(), 44.4);
    EXPECT_EQ(spy.count(), 0);
    // Moving the inner slider counts as a user's edit. The spin box follows it to 90 without
    // causing a second report.
    hue.slider()->setValue(90);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(hue.value(), 90.0);
    EXPECT_EQ(hue.spinBox()->value(), 90);
}

TEST(CoordinateEdit, GivesBackTheExactFloatsItShowsAndReportsTyping)
{
    testsupport::widgetApp();
    KCoordinateEdit e;
    QSignalSpy spy(&e, &KCoordinateEdit::valueUpdated);
    e.setCoordinates(40.47f, 73.58f);
    EXPECT_EQ(spy.count(), 0);
    float lat = 0, lon = 0;
    e.coordinates(lat, lon);
    // The comparison is exact on purpose: a spin box rounds to its decimals, and merely showing a
    // coordinate must not alter the stored float.
    EXPECT_EQ(lat, 40.47f);
    EXPECT_EQ(lon, 73.58f);
    e.latitudeBox()->setValue(12.5);
    EXPECT_EQ(spy.count(), 1);
    e.coordinates(lat, lon);
    EXPECT_EQ(lat, 12.5f);
    // Editing the latitude leaves the longitude as the very float that was set, not the rounded
    // number on display.
    EXPECT_EQ(lon, 73.58f);
}

TEST(TimeSliderEdit, ShowsHoursWithoutReportingAndReportsTheSlider)
{
    testsupport::widgetApp();
    KTimeSliderEdit t(QStringLiteral("Time"));
    t.setDisplayFormat(QStringLiteral("HH:mm"));
    QSignalSpy spy(&t, &KTimeSliderEdit::valueUpdated);
    t.setHour(12.5f);
    EXPECT_EQ(spy.count(), 0);
    // Hours are a decimal fraction, so 12.5 is half past twelve.
    EXPECT_EQ(t.timeEdit()->time(), QTime(12, 30));
    t.setHour(-1.f);
    // Hours wrap round the day instead of being clamped: -1 becomes 24 - 1 = 23.
    EXPECT_FLOAT_EQ(t.hours(), 23.f);
    // The slider counts minutes of the day, so 18 * 60 = 1080 is read back as 18 hours.
    t.slider()->setValue(18 * 60);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(t.hours(), 18.f);
    EXPECT_EQ(t.timeEdit()->time(), QTime(18, 0));
}

} // namespace
