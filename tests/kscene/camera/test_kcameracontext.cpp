// The camera model and its navigation on the cube scene through the real
// facade: drags, angles, lens and the undo entries they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cameratest.h"
#include "kscene/camera/kcameracommands.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshadercalls.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrwidgets/view/kmouseactionsettings.h"
#include "vyrwidgets/view/viewctrlsettings.h"

using cameratest::setUi;
using cameratest::vec;

namespace {

// Adds a scripted mouse drag to the shared document fixture. The tests that need a particular
// press point or an uneven move call beginDrag, drag and endDrag themselves.
class CameraContext : public cameratest::CameraDoc {
protected:
    // Presses at (500, 400), moves there in equal parts and releases. With steps at 0 the loop
    // body never runs, so nothing is divided by zero and the call is a press and release without a
    // move.
    void dragBy(int dx, int dy, KCameraMoveMode mode, int steps = 4)
    {
        m_context->beginDrag(500, 400, false);
        // Multiplying before dividing keeps the integer positions exact at the end: 300 pixels in
        // 4 steps gives x = 575, 650, 725 and 800, so the last step lands on the full distance.
        for (int i = 1; i <= steps; ++i)
            m_context->drag(500 + dx * i / steps, 400 + dy * i / steps, mode, false);
        m_context->endDrag(false);
    }
};

// Compares component by component, so a failure names the axis that is off. The default tolerance
// leaves room for float rounding in the camera record.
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
    // Bytes are compared, not values within a tolerance: the model has to hold the very floats of
    // the engine's record, since a recalculated position could differ in the last bit.
    EXPECT_EQ(std::memcmp(engine.position, m_context->cameraData()->position, sizeof engine.position), 0);
    EXPECT_FALSE(m_context->isModified());
    EXPECT_EQ(m_context->cameraType(), int(KCT_PERSPECTIVE));
    // The cube's camera: position (3, 2.5, 4), 40 degrees.
    EXPECT_NEAR(m_context->position()[0], 3.f, 1e-5f);
    EXPECT_NEAR(m_context->lens().fov, 40.0, 1e-4);
    // Half the film width over the tangent of half the angle, 18 / tan(20 degrees), is about
    // 49.45. The small factor turns degrees into radians.
    EXPECT_NEAR(m_context->focalLength(), 18.f / std::tan(20.f * 0.017453292f), 1e-3f);
}

// Half a turn about the vertical axis through the pivot negates x and z of the eye's offset and
// leaves y alone. The view direction turns the same way, so the camera keeps facing what it faced
// before.
TEST_F(CameraContext, FullWidthTumbleTurnsHalfAroundWorldY)
{
    const vyrVector pivot = m_context->pivot();
    const vyrVector before = vec(m_context->position());
    const vyrVector dirBefore = vec(m_context->direction());
    m_context->beginDrag(0, 300, false);
    // A move of zero length at the press point comes first. Without it the jump to 1024 would be
    // the first move of the drag, and a first move that far only sets a new anchor.
    m_context->drag(0, 300, KCMM_TUMBLE, false);
    m_context->drag(1024, 300, KCMM_TUMBLE, false);
    m_context->endDrag(false);
    // The offset is taken from the pivot, not from the origin, because the tumble turns around the
    // pivot. The pivot is read before the drag.
    const vyrVector offset = before - pivot;
    expectNear(vec(m_context->position()) - pivot, {-offset.x, offset.y, -offset.z});
    expectNear(vec(m_context->direction()), {-dirBefore.x, dirBefore.y, -dirBefore.z});
    // The drag reaches the engine.
    const vyrRT_camera engine = engineCamera();
    EXPECT_NEAR(engine.position[0], m_context->position()[0], 1e-5f);
    EXPECT_TRUE(m_context->isModified());
}

// The limit is judged on each axis and not on the straight distance. A first move of (40, 0)
// leaves the camera alone, while (32, 32), about 45 pixels long, turns it. An axis may thus differ
// by 32 pixels, but not by 40.
TEST_F(CameraContext, AFirstMoveFarFromThePressReanchors)
{
    const vyrRT_camera before = *m_context->cameraData();
    m_context->beginDrag(100, 100, false);
    m_context->drag(140, 100, KCMM_TUMBLE, false);
    EXPECT_EQ(std::memcmp(before.position, m_context->cameraData()->position, sizeof before.position), 0);
    m_context->endDrag(false);
    // A new press is needed here, as the drag above has already had its first move and could not
    // show the rule again.
    m_context->beginDrag(100, 100, false);
    m_context->drag(132, 132, KCMM_TUMBLE, false);
    EXPECT_NE(std::memcmp(before.position, m_context->cameraData()->position, sizeof before.position), 0);
    m_context->endDrag(false);
}

// An angle that passes half a turn keeps counting instead of jumping by 360 degrees. A wrapped
// reading would give 179.95 for -180.05, and a control showing the azimuth would leap from one end
// to the other.
TEST_F(CameraContext, AzimuthStaysContinuousAcrossTheSeam)
{
    m_context->setAzimuth(-179.95f);
    EXPECT_NEAR(m_context->azimuth(), -179.95f, 1e-3f);
    // The order matters, because the reading depends on the angle held before. This step crosses
    // the seam from 0.1 degrees away on the negative side; the next two calls do the same on the
    // positive side.
    m_context->setAzimuth(-180.05f);
    EXPECT_NEAR(m_context->azimuth(), -180.05f, 1e-3f);
    m_context->setAzimuth(179.95f);
    m_context->setAzimuth(180.05f);
    EXPECT_NEAR(m_context->azimuth(), 180.05f, 1e-3f);
}

// Looking along the world's vertical leaves no unique sideways axis, so the angle stops just short
// of 90 degrees. The tolerance of 1e-4 is fine enough to tell 89.99 from 90. Looking down counts
// as positive.
TEST_F(CameraContext, StraightDownHasItsInclinationLimit)
{
    m_context->setDirection({0, -1, 0});
    EXPECT_NEAR(m_context->inclination(), 89.99f, 1e-4f);
}

TEST_F(CameraContext, ZoomToFocalLengthKeepsTheFraming)
{
    // Setting the focal length gives a known start before the distance is read. The zoom below
    // then doubles the lens from 35 to 70, and the eye has to move twice as far away for the
    // subject to stay the same size in the picture.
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
    // This move at the press point takes the place of the first one, so the huge moves after it
    // count as travel and are not swallowed by a new anchor.
    m_context->drag(0, 0, KCMM_ZOOM, false);
    m_context->drag(1000000, 0, KCMM_ZOOM, false);
    EXPECT_NEAR(m_context->focalLength(), 500.f, 0.01f);
    // Both ends are reached within one drag, which shows that being held at 500 does not stop the
    // same drag from going back down to 5.
    m_context->drag(-1000000, 0, KCMM_ZOOM, false);
    EXPECT_NEAR(m_context->focalLength(), 5.f, 0.001f);
    m_context->endDrag(false);
}

// While the focus distance is still at its default, switching depth of field on takes the camera's
// own distance. Once a distance has been set by hand, switching on keeps it, as 5.0001 shows.
TEST_F(CameraContext, DepthOfFieldFocusesAtTheDistanceFromDefaults)
{
    m_context->setDofEnabled(true);
    EXPECT_FLOAT_EQ(m_context->focusDistance(), m_context->distance());
    m_context->setDofEnabled(false);
    m_context->setFocusDistance(5.0001f);
    m_context->setDofEnabled(true);
    EXPECT_FLOAT_EQ(m_context->focusDistance(), 5.0001f);
}

// The box is flat, 2 by 0 by 2, so its diagonal is sqrt(4 + 0 + 4), about 2.83. The fit must cope
// with the zero height and put the pivot at the centre of the box.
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
    // Returning the pointer to the press point must also return the eye to its first height. A
    // refused move may therefore leave nothing behind that shifts the rest of the drag.
    m_context->drag(500, 400, KCMM_TUMBLE, false);
    EXPECT_NEAR(m_context->position()[1], y, 1e-4f);
    m_context->endDrag(false);
}

TEST_F(CameraContext, DollyAxisChoosesWhatADragDoes)
{
    // With this setting the direction of the drag decides: sideways pans, and upwards moves the
    // eye closer. The first drag leaves the distance as it was, so the same starting value still
    // serves for the second check.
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
    // The setting makes drags undoable. The next test leaves it alone and finds the stack empty
    // after a drag.
    setUi("undoCameraMovements", true);
    const vyrRT_camera before = *m_context->cameraData();
    dragBy(300, 120, KCMM_TUMBLE);
    // A press and release without a move must add nothing, so the count below stays at 1 and not
    // 2.
    dragBy(0, 0, KCMM_TUMBLE, 0);
    ASSERT_EQ(m_stack->count(), 1);
    EXPECT_EQ(m_stack->undoText(), "Move Camera");
    ASSERT_TRUE(m_stack->undo());
    const vyrRT_camera &after = *m_context->cameraData();
    // Undo has to put back the stored bytes. Turning the camera back by the same angle would leave
    // rounding errors that a comparison of bytes catches.
    EXPECT_EQ(std::memcmp(before.position, after.position, sizeof before.position), 0);
    EXPECT_EQ(std::memcmp(before.direction, after.direction, sizeof before.direction), 0);
    EXPECT_EQ(std::memcmp(before.up, after.up, sizeof before.up), 0);
    const vyrRT_camera engine = engineCamera();
    EXPECT_EQ(std::memcmp(before.position, engine.position, sizeof before.position), 0);
    // Two drags, two entries.
    ASSERT_TRUE(m_stack->redo());
    // The redo before this drag matters: a new entry normally discards undone ones, and the count
    // would then be 1 instead of 2.
    dragBy(-50, 0, KCMM_PAN);
    EXPECT_EQ(m_stack->count(), 2);
}

TEST_F(CameraContext, WithoutUndoADragLeavesNoEntry)
{
    dragBy(300, 0, KCMM_TUMBLE);
    EXPECT_EQ(m_stack->count(), 0);
}

// The drag switches performance mode on for its own duration and endDrag takes it back. With the
// setting for fast camera moves turned off, the same drag must leave the mode alone.
TEST_F(CameraContext, PerformanceModeOnlyWhileThisMoveSwitchedItOn)
{
    // Nothing renders here, so the frame rate is 0: below 20.
    vyrRT_settings record{};
    m_context->beginDrag(0, 0, false);
    m_context->drag(10, 0, KCMM_TUMBLE, false);
    // The settings are read back from the engine, so the pending writes are flushed before each
    // reading. Without the flush the record could still show the previous state.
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
    // A wheel notch is 120 units in Qt, so 60 is half a notch and turns the camera by one degree.
    // Partial steps from fine wheels have to count in proportion.
    EXPECT_TRUE(m_controller->applyWheelAction(60, actions->action(9)));
    EXPECT_NEAR(m_context->twist(), 1.f, 1e-3f);
    // An action that is not for the wheel, and no action at all, are both reported as not handled.
    EXPECT_FALSE(m_controller->applyWheelAction(120, actions->action(0)));
    EXPECT_FALSE(m_controller->applyWheelAction(120, nullptr));
}

TEST_F(CameraContext, LeftButtonModeHandsTheButtonBackToTheUsersBinding)
{
    KMouseActionSettings *actions = KMouseActionSettings::instance();
    // The action table is one shared instance, so it is reset here and again at the end, keeping
    // the changed modifiers out of other tests.
    actions->reset();
    m_context->setLeftButtonMode(KCMM_PAN);
    EXPECT_EQ(actions->findAction(KMouseAction::Drag, Qt::LeftButton, Qt::NoModifier), actions->action(1));
    // Asking for the same mode twice does not hand the button back while the user's own binding is
    // tumble, so pan stays.
    m_context->setLeftButtonMode(KCMM_PAN);
    EXPECT_EQ(m_context->leftButtonMode(), KCMM_PAN) << "the user's own binding is tumble";
    // The user bound the plain left button to the pick action instead.
    actions->action(0)->modifiers = Qt::MetaModifier;
    // Action 0 has just moved to the Meta key, which leaves the plain left button to action 10.
    // The repeated request for pan now returns the mode to the user's and the button to action 10.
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
    // The start is run again so that its message falls within the capture. The expected position
    // is read from the engine's bounds, so the test does not depend on the numbers in the scene.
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

namespace {

// The whole of the engine's current camera as a frame renders it, floats
// exact.
std::string renderedCamera(vyrRT_api &api)
{
    // Pending writes are applied first; the text would otherwise describe the camera before them.
    api.events_flush(true);
    const vyrCamera *c = vyr_camera_get(api.scene_get());
    // The missing camera gets a text of its own, so two documents without one compare as equal
    // instead of crashing.
    if (!c)
        return "no camera";
    QString text;
    auto add = [&](const char *name, std::initializer_list<double> values) {
        text += QLatin1String(name);
        // Seventeen significant digits are enough to tell any two different doubles apart, so
        // equal texts mean equal values.
        for (double v : values)
            text += QLatin1Char(' ') + QString::number(v, 'g', 17);
        text += QLatin1Char('\n');
    };
    add("position", {c->position.x, c->position.y, c->position.z});
    add("direction", {c->direction.x, c->direction.y, c->direction.z});
    add("up", {c->up.x, c->up.y, c->up.z});
    add("pivot", {c->pivot.x, c->pivot.y, c->pivot.z, double(c->has_pivot)});
    add("fov", {c->fov, c->v_a, c->v_b, c->h_a, c->h_b, double(c->fov_flag)});
    add("flags", {double(c->flags), double(c->orthographic)});
    add("window", {c->window[0], c->window[1], c->window[2], c->window[3]});
    for (int row = 0; row < 4; ++row)
        add("transform", {c->transform.m[4 * row], c->transform.m[4 * row + 1], c->transform.m[4 * row + 2],
                          c->transform.m[4 * row + 3]});
    const vyrShader *lens = c->lens_shader;
    text += QStringLiteral("lens %1\n")
                .arg(lens && lens->definition && lens->definition->name ? lens->definition->name : "none");
    unsigned char settings[64] = {};
    // A nonzero return means the settings were filled in. The buffer starts zeroed and its first
    // 24 bytes go into the text as hex, so two lenses of one name but different settings still
    // differ.
    if (lens && vyr_call_info_shader(api.ray_get(), const_cast<vyrShader *>(lens), VYR_INFO_LENS_GET, settings) != 0)
        text += QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(settings), 24).toHex()) + '\n';
    return text.toStdString();
}

// One document over a freshly loaded scene, started as the viewer starts
// it: the shown camera written before the renderer would start (or not),
// then the scene tree and the camera context's start.
struct StartedDoc {
    // The two snapshots enclose the camera context's start: startCamera is taken once the tree is
    // built, finalCamera after initFromScene. Apart from showFirst, two documents over one scene
    // go through the same steps.
    StartedDoc(const std::string &exe, const std::string &scene, bool showFirst)
    {
        api.reset(vyr_rt_api_init());
        testsupport::startApi(*api, exe, scene);
        if (showFirst) {
            shown = KCameraContext::showBeforeRendering(api.get());
            // The renderer's first batch, before the tree is built.
            api->events_flush(true);
        }
        manager.setRenderApi(api.get());
        manager.rebuild();
        // The tree gives cameras without a pivot the scene's centre, as
        // the view would.
        startCamera = renderedCamera(*api);
        // The context gets the engine and both managers before initFromScene, and the tree is
        // already built by then, so the start can find the scene's cameras.
        context.setEngine(api.get());
        context.setCameraManager(&cameras);
        context.setSceneManager(&manager);
        context.initFromScene();
        finalCamera = renderedCamera(*api);
    }

    // The order of the members matters. The manager is built with the address of cameras, and
    // destruction runs backwards, so the context goes first and the engine outlives all that point
    // to it.
    testsupport::ApiPtr api;
    KCameraManager cameras;
    vyrScene_manager manager{&cameras};
    KCameraContext context;
    bool shown = false;
    std::string startCamera;
    std::string finalCamera;
};

} // namespace

// The camera written before rendering is the one the scene start ends with,
// and the start's own writes then change nothing; a locked camera, the
// panorama lens, an animated camera (the scene's time places it) and a
// scene without a camera are left to the start as they were. A saved camera
// marked active (a studio's, as packages have them) is the one the start
// shows instead of the free camera.
TEST(ShownCamera, IsTheCameraTheSceneStartEndsWith)
{
    testsupport::widgetApp();
    testsupport::TempDir dir;
    // The settings live in the temporary folder, so the result does not depend on what is stored
    // for the person running the test.
    KSettings::setFilePath(QString::fromStdString(dir.file("settings.ini")));
    const std::string exe = testsupport::binaryDir() + "/test_kscene_camera";
    const std::string cube = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
    const std::string plainCamera = "  fov 40.0\n";
    // Both anchors must exist in the cube scene, because the edits below use the found positions
    // directly and replace or insert throws when given npos.
    ASSERT_NE(cube.find(plainCamera), std::string::npos);
    const std::string lensAnchor = "camera \"Camera 1\" {\n";
    ASSERT_NE(cube.find(lensAnchor), std::string::npos);

    struct Case {
        const char *name;
        const char *shader; // before the camera
        const char *entries; // in place of its field of view
        bool shown;
    };
    // Each row changes the cube's camera in one respect. The two rows with flags 2 and 3 form a
    // pair: the active camera is shown, and the added lock bit turns the answer to false.
    const Case cases[] = {
        {"the cube's camera", "", "  fov 40.0\n", true},
        {"a shifted lens", "", "  fov float4(18.0, 24.0, 22.0, 16.0)\n", true},
        {"depth of field", "shader \"rtrt_dof_effect\" 9 {\n  focal_dist 3.5\n  focal_length 0.085\n  fstop 2.8\n}\n",
         "  fov 40.0\n  lens @9\n", true},
        {"orthographic", "", "  fov 40.0\n  projection \"orthographic\"\n  window float4(-2.0, 2.0, -1.5, 1.5)\n", true},
        {"placed by a transform", "",
         "  fov 40.0\n  transform matrix(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.5, 0, -0.25, 1)\n", true},
        {"a saved camera the scene opens in", "", "  fov 30.0\n  \"flags\" 2\n", true},
        {"locked and active", "", "  fov 40.0\n  \"flags\" 3\n", false},
        {"the panorama lens", "shader \"lens_panorama_map\" 9 {\n  panorama_type 0\n}\n", "  fov 40.0\n  lens @9\n",
         false},
        {"a panorama camera", "", "  fov 40.0\n  \"flags\" 4096\n", false},
        {"animated", "", "  fov 40.0\n  item \"move\" \"Dolly\" {\n    start 0.0\n    duration 1.0\n    offset vec(0, 0, -1)\n  }\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = cube;
        text.replace(text.find(plainCamera), plainCamera.size(), c.entries);
        // The shader goes in ahead of the camera, so that it is defined before the camera's lens
        // entry refers to it as @9. The position is searched again because the replacement has
        // changed the text.
        text.insert(text.find(lensAnchor), c.shader);
        const std::string scene = dir.file("shown.qsn");
        testsupport::writeFile(scene, text);
        // Two fresh engines load the same file, one without and one with the early camera. The
        // final camera must match in all rows; the start must leave the camera unchanged just
        // where one was shown early.
        const StartedDoc today(exe, scene, false);
        const StartedDoc shown(exe, scene, true);
        EXPECT_EQ(shown.shown, c.shown);
        EXPECT_EQ(shown.finalCamera, today.finalCamera);
        if (c.shown) {
            EXPECT_EQ(shown.startCamera, shown.finalCamera) << "the start's writes change nothing";
        }
    }

    // For these scenes only the end result is compared, whether or not a camera was shown early.
    for (const char *fixture : {"scenes/cameras.qsn", "scenes/nocamera.qsn"}) {
        SCOPED_TRACE(fixture);
        const std::string scene = testsupport::fixturePath(fixture);
        const StartedDoc today(exe, scene, false);
        const StartedDoc shown(exe, scene, true);
        EXPECT_EQ(shown.finalCamera, today.finalCamera);
    }
    KSettings::setFilePath(QString());
}
