// The sun-and-sky controller: time and date steps, the location's merging,
// the hand-placed sun, and moving the sun along its day's path.
#include <QtCore/QDate>

#include <cmath>

#include "editorfixture.h"
#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/controllers/kskyctrl.h"
#include "kscene/manipulators/picking/kimageclickcontext.h"
#include "vyrcore/kcolor.h"

using namespace editortest;

namespace {

// Drives the sky controller's setters and checks both what reaches the sky brush and what lands on
// the undo stack. Each test starts from a map switched to a sky background and a stack emptied
// after that switch, so step counts begin at zero. Edits go in through the controller, values are
// read back from the brush, and the top undo text tells which command was pushed. Step counts show
// which edits merge, and undo shows that a merged step goes back as a whole.
class SkyCtrl : public Document {
protected:
    void SetUp() override
    {
        Document::SetUp();
        sky = std::static_pointer_cast<BrushSky>(map->useSkyBackground());
        ctrl = static_cast<KSkyCtrl *>(map->controller(sky));
        // Must come last: it drops whatever the set-up above pushed, so the tests can compare
        // absolute step counts.
        stack.clear();
    }
    QString top() { return stack.undoText(); }
    std::shared_ptr<BrushSky> sky;
    KSkyCtrl *ctrl = nullptr;
};

} // namespace

TEST_F(SkyCtrl, TimesWrapIntoTheDay)
{
    ASSERT_TRUE(ctrl);
    ctrl->setTime(24);
    EXPECT_EQ(sky->time(), 0);
    ctrl->setTime(-0.5f);
    EXPECT_EQ(sky->time(), 23.5f);
    EXPECT_EQ(top(), QStringLiteral("Sun & Sky Time"));
    const int steps = stack.count();
    // The sum is a different float from 23.5, yet it counts as no change: the exact comparison
    // below shows that the brush keeps 23.5. A NaN time is dropped in the same way.
    ctrl->setTime(23.5f + 5e-6f);
    ctrl->setTime(std::nanf(""));
    EXPECT_EQ(stack.count(), steps);
    EXPECT_EQ(sky->time(), 23.5f);
}

TEST_F(SkyCtrl, ANewDayKeepsTheTimeAndRedrawsThePath)
{
    ctrl->setTime(10);
    stack.clear();
    // Setting the date already held pushes nothing, unlike the look settings, which push a step
    // even for an equal value.
    ctrl->setDate(ctrl->date());
    EXPECT_EQ(stack.count(), 0);
    const std::vector<SunSample> march = ctrl->sunPath();
    ASSERT_EQ(march.size(), size_t(KSkyCtrl::kPathSamples));
    ctrl->setDate(QDate(2016, 6, 21));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(top(), QStringLiteral("Sun & Sky Time"));
    EXPECT_EQ(sky->time(), 10);
    EXPECT_EQ(ctrl->date(), QDate(2016, 6, 21));
    const std::vector<SunSample> june = ctrl->sunPath();
    const std::vector<SunSample> expected = sky->sunPath(KSkyCtrl::kPathSamples);
    ASSERT_EQ(june.size(), expected.size());
    // Sample 32 needs the full path, which the size checks above guarantee. Comparing it with the
    // brush's own path shows that the controller's copy was refreshed by the date change.
    EXPECT_EQ(june[32].inclination, expected[32].inclination);
    EXPECT_NE(june[32].inclination, march[32].inclination);
    stack.undo();
    EXPECT_EQ(ctrl->date(), QDate(2016, 3, 14));
    EXPECT_EQ(ctrl->sunPath()[32].inclination, march[32].inclination) << "read back on undo";
}

TEST_F(SkyCtrl, CoordinateEditsMergeAndACityEndsThem)
{
    const float lat = sky->latitude(), lon = sky->longitude();
    // The last argument marks typed coordinates, which may merge with the next edit. False stands
    // for a picked city, which can join the typing before it but closes the step.
    ctrl->setLocation(10, 20, true);
    ctrl->setLocation(11, 21, true);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(top(), QStringLiteral("Sun & Sky Location"));
    ctrl->setLocation(48.1f, 11.6f, false);
    EXPECT_EQ(stack.count(), 1) << "the city joins the typing";
    ctrl->setLocation(30, 40, true);
    EXPECT_EQ(stack.count(), 2) << "and nothing more joins it";
    // One undo removes 30/40, the other removes both typed pairs together with the city, so the
    // starting location is back.
    stack.undo();
    stack.undo();
    EXPECT_EQ(sky->latitude(), lat);
    EXPECT_EQ(sky->longitude(), lon);

    stack.clear();
    // With the city first, the typed pair cannot join it, hence two steps.
    ctrl->setLocation(52.5f, 13.4f, false);
    ctrl->setLocation(52, 13, true);
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(SkyCtrl, TheSunIsPlacedByHandOnlyWhenCustom)
{
    const float az = sky->sunAzimuth(), in = sky->sunInclination();
    // Until the custom position is switched on, all three setters leave both the brush and the
    // stack untouched.
    ctrl->setSunPosition(40, 30);
    ctrl->setSunAzimuth(41);
    ctrl->setSunInclination(31);
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(sky->sunAzimuth(), az);
    EXPECT_EQ(sky->sunInclination(), in);
    ctrl->setCustomSunPosition(true);
    ctrl->setCustomSunPosition(false);
    EXPECT_EQ(stack.count(), 1) << "the toggles merge";
    EXPECT_EQ(top(), QStringLiteral("Custom Sun Position"));
    ctrl->setCustomSunPosition(true);
    ctrl->setSunPosition(40, 30);
    EXPECT_EQ(sky->sunAzimuth(), 40);
    EXPECT_EQ(sky->sunInclination(), 30);
    EXPECT_EQ(top(), QStringLiteral("Sun Position"));
}

TEST_F(SkyCtrl, LookSettingsAreStepsEvenWhenEqual)
{
    // An equal value still pushes a step, and the next turbidity edit merges into it, so the count
    // stays at one.
    ctrl->setTurbidity(sky->turbidity());
    EXPECT_EQ(stack.count(), 1);
    ctrl->setTurbidity(4);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(sky->turbidity(), 4);
    ctrl->setSunSize(2);
    ctrl->setSunSize(3);
    ctrl->setGroundColor(KColor(vyrColor(0.1f, 0.2f, 0.3f)));
    ctrl->setGroundColor(KColor(vyrColor(0.2f, 0.2f, 0.3f)));
    // One merged step each for turbidity, sun size and ground colour.
    EXPECT_EQ(stack.count(), 3);
    EXPECT_EQ(sky->groundColor().r, 0.2f);
    stack.undo();
    // Undo skips the intermediate 0.1 and returns to the red the sky had before both colour edits.
    EXPECT_EQ(sky->groundColor().r, 0.5f);
}

TEST_F(SkyCtrl, MovingTheSunPicksThePathsTime)
{
    const std::vector<SunSample> path = ctrl->sunPath();
    ASSERT_EQ(path.size(), size_t(64));
    // Exactly on a sample: that sample's hour.
    ctrl->moveSunTo(QPointF(path[10].azimuth, -path[10].inclination));
    EXPECT_FLOAT_EQ(sky->time(), path[10].hour);
    EXPECT_EQ(top(), QStringLiteral("Sun & Sky Time"));

    // A quarter of the way from the first sample back to the last: the time
    // before midnight, wrapped into the day.
    const SunSample &first = path.front(), &last = path.back();
    // The azimuth difference is wrapped so that the interpolation takes the short way round if the
    // two samples lie on either side of the 180 degree seam.
    const double az = first.azimuth + 0.25 * wrapAngle180(last.azimuth - first.azimuth);
    const double in = first.inclination + 0.25 * (last.inclination - first.inclination);
    // The point's y is the negated inclination, so a higher sun has a smaller y.
    ctrl->moveSunTo(QPointF(az, -in));
    // The first sample counts as hour 24 here, not 0. With a last sample at 23.6, a quarter of the
    // way back would give 24 + 0.25 * (23.6 - 24) = 23.9.
    EXPECT_NEAR(sky->time(), 24 + 0.25 * (last.hour - 24), 1e-3);
}

TEST_F(SkyCtrl, AHandPlacedSunMovesWithItsTimeInOneStep)
{
    ctrl->setCustomSunPosition(true);
    const float time = sky->time(), az = sky->sunAzimuth(), in = sky->sunInclination();
    const int steps = stack.count();
    const std::vector<SunSample> path = ctrl->sunPath();
    const QPointF shown = ctrl->moveSunTo(QPointF(path[20].azimuth, -path[20].inclination));
    // Time, azimuth and inclination change in a single step, so the one undo below has to restore
    // all three.
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_NEAR(shown.x(), path[20].azimuth, 1e-4);
    EXPECT_NEAR(sky->sunInclination(), path[20].inclination, 1e-4);
    EXPECT_FLOAT_EQ(sky->time(), path[20].hour);
    stack.undo();
    EXPECT_EQ(sky->time(), time);
    EXPECT_EQ(sky->sunAzimuth(), az);
    EXPECT_EQ(sky->sunInclination(), in);

    // Inclinations beyond the pole are held at it.
    ctrl->moveSunTo(QPointF(0, -120));
    EXPECT_LE(sky->sunInclination(), 90);
}

TEST_F(SkyCtrl, AClickIsAlwaysTaken)
{
    KImageClickData click;
    click.normal[1] = 1;
    click.direction[1] = -1;
    ctrl->setHighlight(click);
    EXPECT_TRUE(click.accepted);
    sky->setLocked(true);
    // The second click keeps its default normal and direction, and the sky is locked, yet it must
    // still be marked accepted.
    KImageClickData locked;
    ctrl->setHighlight(locked);
    EXPECT_TRUE(locked.accepted);
}
