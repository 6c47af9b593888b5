// The camera model and its navigation on the cube scene through the real
// facade: drags, angles, lens and the undo entries they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cameratest.h"
#include "kscene/camera/kcameracommands.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrwidgets/view/kmouseactionsettings.h"
#include "vyrwidgets/view/viewctrlsettings.h"

using cameratest::setUi;
using cameratest::vec;

namespace {

class CameraContext : public cameratest::CameraDoc {
protected:
    void dragBy(int dx, int dy, KCameraMoveMode mode, int steps = 4)
    {
        m_context->beginDrag(500, 400, false);
        for (int i = 1; i <= steps; ++i)
            m_context->drag(500 + dx * i / steps, 400 + dy * i / steps, mode, false);
        m_context->endDrag(false);
    }
};

void expectNear(const vyrVector &a, const vyrVector &b, double tolerance = 1e-4)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST_F(CameraContext, SceneStartMirrorsTheEngineCamera)
{
    const vyrRT_camera engine = engineCamera();
    EXPECT_EQ(std::memcmp(engine.position, m_context->cameraData()->position, sizeof engine.position), 0);
    EXPECT_FALSE(m_context->isModified());
    EXPECT_EQ(m_context->cameraType(), int(KCT_PERSPECTIVE));
    // The cube's camera: position (3, 2.5, 4), 40 degrees.
    EXPECT_NEAR(m_context->position()[0], 3.f, 1e-5f);
    EXPECT_NEAR(m_context->lens().fov, 40.0, 1e-4);
    EXPECT_NEAR(m_context->focalLength(), 18.f / std::tan(20.f * 0.017453292f), 1e-3f);
}

TEST_F(CameraContext, FullWidthTumbleTurnsHalfAroundWorldY)
{
    const vyrVector pivot = m_context->pivot();
    const vyrVector before = vec(m_context->position());
    const vyrVector dirBefore = vec(m_context->direction());
    m_context->beginDrag(0, 300, false);
    m_context->drag(0, 300, KCMM_TUMBLE, false);
    m_context->drag(1024, 300, KCMM_TUMBLE, false);
    m_context->endDrag(false);
    const vyrVector offset = before - pivot;
    expectNear(vec(m_context->position()) - pivot, {-offset.x, offset.y, -offset.z});
    expectNear(vec(m_context->direction()), {-dirBefore.x, dirBefore.y, -dirBefore.z});
    // The drag reaches the engine.
    const vyrRT_camera engine = engineCamera();
    EXPECT_NEAR(engine.position[0], m_context->position()[0], 1e-5f);
    EXPECT_TRUE(m_context->isModified());
}

TEST_F(CameraContext, AFirstMoveFarFromThePressReanchors)
{
    const vyrRT_camera before = *m_context->cameraData();
    m_context->beginDrag(100, 100, false);
    m_context->drag(140, 100, KCMM_TUMBLE, false);
    EXPECT_EQ(std::memcmp(before.position, m_context->cameraData()->position, sizeof before.position), 0);
    m_context->endDrag(false);
    m_context->beginDrag(100, 100, false);
    m_context->drag(132, 132, KCMM_TUMBLE, false);
    EXPECT_NE(std::memcmp(before.position, m_context->cameraData()->position, sizeof before.position), 0);
    m_context->endDrag(false);
}

TEST_F(CameraContext, AzimuthStaysContinuousAcrossTheSeam)
{
    m_context->setAzimuth(-179.95f);
    EXPECT_NEAR(m_context->azimuth(), -179.95f, 1e-3f);
    m_context->setAzimuth(-180.05f);
    EXPECT_NEAR(m_context->azimuth(), -180.05f, 1e-3f);
    m_context->setAzimuth(179.95f);
    m_context->setAzimuth(180.05f);
    EXPECT_NEAR(m_context->azimuth(), 180.05f, 1e-3f);
}

TEST_F(CameraContext, StraightDownHasItsInclinationLimit)
{
    m_context->setDirection({0, -1, 0});
    EXPECT_NEAR(m_context->inclination(), 89.99f, 1e-4f);
}

TEST_F(CameraContext, ZoomToFocalLengthKeepsTheFraming)
{
    m_context->setFocalLength(35.f);
    EXPECT_NEAR(m_context->focalLength(), 35.f, 1e-3f);
    const float distance = m_context->distance();
    m_context->zoomToFocalLength(70.f);
    EXPECT_NEAR(m_context->focalLength(), 70.f, 1e-3f);
    EXPECT_NEAR(m_context->distance(), 2 * distance, 1e-4f * distance);
    // The pivot keeps its place.
    expectNear(vec(m_context->target()), m_context->pivot(), 1e-3);
}

TEST_F(CameraContext, ZoomDragStaysWithinFiveAndFiveHundredMillimetres)
{
    m_context->beginDrag(0, 0, false);
    m_context->drag(0, 0, KCMM_ZOOM, false);
    m_context->drag(1000000, 0, KCMM_ZOOM, false);
    EXPECT_NEAR(m_context->focalLength(), 500.f, 0.01f);
    m_context->drag(-1000000, 0, KCMM_ZOOM, false);
    EXPECT_NEAR(m_context->focalLength(), 5.f, 0.001f);
    m_context->endDrag(false);
}

TEST_F(CameraContext, DepthOfFieldFocusesAtTheDistanceFromDefaults)
{
    m_context->setDofEnabled(true);
    EXPECT_FLOAT_EQ(m_context->focusDistance(), m_context->distance());
    m_context->setDofEnabled(false);
    m_context->setFocusDistance(5.0001f);
    m_context->setDofEnabled(true);
    EXPECT_FLOAT_EQ(m_context->focusDistance(), 5.0001f);
}

TEST_F(CameraContext, FitToBoxNeverComesCloserThanTheDiagonal)
{
    EXPECT_TRUE(m_context->fitToBox({-1, 0, -1}, {1, 0, 1}));
    EXPECT_GE(m_context->distance(), std::sqrt(8.f) - 1e-4f);
    expectNear(m_context->pivot(), {0, 0, 0});
}

TEST_F(CameraContext, StayAboveGroundRefusesATumbleBelowTheFloor)
{
    m_context->setStayAboveGround(true);
    const float y = m_context->position()[1];
    m_context->beginDrag(500, 400, false);
    m_context->drag(500, 400, KCMM_TUMBLE, false);
    // Half a turn down and back: the eye would pass below y = 0.
    m_context->drag(500, 400 - 700, KCMM_TUMBLE, false);
    EXPECT_GT(m_context->position()[1], 0.f);
    m_context->drag(500, 400, KCMM_TUMBLE, false);
    EXPECT_NEAR(m_context->position()[1], y, 1e-4f);
    m_context->endDrag(false);
}

TEST_F(CameraContext, DollyAxisChoosesWhatADragDoes)
{
    ViewCtrl::Settings::instance()->dollyAxis = 1;
    const float distance = m_context->distance();
    const vyrVector before = vec(m_context->position());
    dragBy(200, 0, KCMM_DOLLY);
    // Horizontal only: a pan, the distance stays.
    EXPECT_NEAR(m_context->distance(), distance, 1e-4f);
    EXPECT_GT((vec(m_context->position()) - before).length(), 0.01);
    dragBy(0, -200, KCMM_DOLLY);
    EXPECT_LT(m_context->distance(), distance - 0.01f);
}

TEST_F(CameraContext, OneDragIsOneMoveEntryAndUndoRestoresItExactly)
{
    setUi("undoCameraMovements", true);
    const vyrRT_camera before = *m_context->cameraData();
    dragBy(300, 120, KCMM_TUMBLE);
    dragBy(0, 0, KCMM_TUMBLE, 0);
    ASSERT_EQ(m_stack->count(), 1);
    EXPECT_EQ(m_stack->undoText(), "Move Camera");
    ASSERT_TRUE(m_stack->undo());
    const vyrRT_camera &after = *m_context->cameraData();
    EXPECT_EQ(std::memcmp(before.position, after.position, sizeof before.position), 0);
    EXPECT_EQ(std::memcmp(before.direction, after.direction, sizeof before.direction), 0);
    EXPECT_EQ(std::memcmp(before.up, after.up, sizeof before.up), 0);
    const vyrRT_camera engine = engineCamera();
    EXPECT_EQ(std::memcmp(before.position, engine.position, sizeof before.position), 0);
    // Two drags, two entries.
    ASSERT_TRUE(m_stack->redo());
    dragBy(-50, 0, KCMM_PAN);
    EXPECT_EQ(m_stack->count(), 2);
}

TEST_F(CameraContext, WithoutUndoADragLeavesNoEntry)
{
    dragBy(300, 0, KCMM_TUMBLE);
    EXPECT_EQ(m_stack->count(), 0);
}

TEST_F(CameraContext, PerformanceModeOnlyWhileThisMoveSwitchedItOn)
{
    // Nothing renders here, so the frame rate is 0: below 20.
    vyrRT_settings record{};
    m_context->beginDrag(0, 0, false);
    m_context->drag(10, 0, KCMM_TUMBLE, false);
    flush();
    ASSERT_TRUE(m_api->settings_get(57, &record));
    EXPECT_TRUE(vyrRT_settings_words::getBool(record, 0));
    m_context->endDrag(false);
    flush();
    ASSERT_TRUE(m_api->settings_get(57, &record));
    EXPECT_FALSE(vyrRT_settings_words::getBool(record, 0));
    setUi("enableFastCameraMoveMode", false);
    m_context->beginDrag(0, 0, false);
    m_context->drag(10, 0, KCMM_TUMBLE, false);
    flush();
    ASSERT_TRUE(m_api->settings_get(57, &record));
    EXPECT_FALSE(vyrRT_settings_words::getBool(record, 0));
    m_context->endDrag(false);
}

TEST_F(CameraContext, ALockedCameraDoesNotNavigate)
{
    m_context->setLocked(true);
    // The free camera ignores locks in the engine; the model refuses.
    EXPECT_FALSE(m_context->canNavigate(true));
    const vyrRT_camera before = *m_context->cameraData();
    dragBy(300, 0, KCMM_TUMBLE);
    EXPECT_EQ(std::memcmp(before.position, m_context->cameraData()->position, sizeof before.position), 0);
}

TEST_F(CameraContext, WheelActions)
{
    KMouseActionSettings *actions = KMouseActionSettings::instance();
    const float distance = m_context->distance();
    EXPECT_TRUE(m_controller->applyWheelAction(120, actions->action(4)));
    EXPECT_NEAR(m_context->distance(), distance * 1.12f, 1e-4f);
    setUi("reverseCameraDistanceScrolling", true);
    EXPECT_TRUE(m_controller->applyWheelAction(120, actions->action(4)));
    EXPECT_NEAR(m_context->distance(), distance, 1e-4f);
    const float focal = m_context->focalLength();
    EXPECT_TRUE(m_controller->applyWheelAction(120, actions->action(8)));
    EXPECT_NEAR(m_context->focalLength(), focal * 0.9f, 1e-3f);
    EXPECT_TRUE(m_controller->applyWheelAction(60, actions->action(9)));
    EXPECT_NEAR(m_context->twist(), 1.f, 1e-3f);
    EXPECT_FALSE(m_controller->applyWheelAction(120, actions->action(0)));
    EXPECT_FALSE(m_controller->applyWheelAction(120, nullptr));
}

TEST_F(CameraContext, LeftButtonModeHandsTheButtonBackToTheUsersBinding)
{
    KMouseActionSettings *actions = KMouseActionSettings::instance();
    actions->reset();
    m_context->setLeftButtonMode(KCMM_PAN);
    EXPECT_EQ(actions->findAction(KMouseAction::Drag, Qt::LeftButton, Qt::NoModifier), actions->action(1));
    m_context->setLeftButtonMode(KCMM_PAN);
    EXPECT_EQ(m_context->leftButtonMode(), KCMM_PAN) << "the user's own binding is tumble";
    // The user bound the plain left button to the pick action instead.
    actions->action(0)->modifiers = Qt::MetaModifier;
    actions->action(10)->modifiers = Qt::NoModifier;
    m_context->setLeftButtonMode(KCMM_PAN);
    EXPECT_EQ(m_context->leftButtonMode(), KCMM_USER);
    EXPECT_EQ(actions->findAction(KMouseAction::Drag, Qt::LeftButton, Qt::NoModifier), actions->action(10));
    actions->reset();
}

namespace {

class NoCamera : public cameratest::CameraDoc {
protected:
    std::string sceneName() const override { return "scenes/nocamera.qsn"; }
};

} // namespace

TEST_F(NoCamera, SceneWithoutCameraGetsOneFromTheBounds)
{
    testsupport::MessageCapture messages;
    m_context->initFromScene();
    EXPECT_TRUE(messages.contains("No camera in input file?\n"));
    vyrVector low, high;
    ASSERT_TRUE(vyr_scene_bounds_get(m_api->scene_get(), low, high));
    expectNear(vec(m_context->position()), high, 1e-5);
    expectNear(vec(m_context->direction()), (high - low).normalize(), 1e-5);
    EXPECT_NEAR(m_context->lens().fov, 30.0, 1e-5);
    EXPECT_FLOAT_EQ(m_context->up()[1], 1.f);
    EXPECT_FALSE(m_context->cameraData()->depth_of_field);
}
