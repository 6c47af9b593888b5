// Cameras through the api: world-space records, sets by update mask, the
// "active" working copy, creation, removal, environment locks and lenses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "facadetest.h"
#include "rtapi/scene/vyrrt_camera.h"
#include "rtapi/scene/vyrrt_cameras.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/settings/vyrrt_settings.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;

// Ids of two items in the cube fixture scene. 13 is its camera; 11 is an existing item that is not
// a camera, so the tests can tell "no such id" (999) from "wrong kind of item".
constexpr uint32_t kCubeCamera = 13;
constexpr uint32_t kCubeObject = 11;

// Loads a private copy of the cube scene into a fresh api for each test. Calls such as camera_set
// and camera_use only post events, so a test has to call flush() before it looks at the scene;
// camera_create is the exception, and its camera can be looked up as soon as the id is returned.
class Cameras : public testing::Test {
protected:
    // The order matters: init, then scene_load, then setup, and only then is the scene pointer
    // fetched and the initial camera selected. A failed ASSERT leaves SetUp early, and gtest then
    // skips the test body, so no test runs with a null m_scene.
    void SetUp() override
    {
        m_file = m_dir.file("scene.qsn");
        testsupport::writeFile(m_file, testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn")));
        m_exe = executablePath();
        m_api = newApi();
        ASSERT_EQ(m_api->init(record(m_exe, m_file.c_str())), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->scene_load(m_file.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
        m_scene = m_api->scene_get();
        // Creates the "active" working copy that most tests below look up by name or as the
        // current camera.
        cameras().select_initial();
    }

    // Builds a new accessor on each call from the scene, the ray and the session's environment
    // cell, so the fixture holds no camera state that could go stale.
    vyrRT_cameras cameras() { return vyrRT_cameras(m_scene, m_api->ray_get(), m_api->session()->environment_cell); }
    vyrCamera *camera(uint32_t id) { return vyrRT_cameras::lookup(m_scene, id, nullptr, nullptr); }
    vyrCamera *named(const char *name) { return vyr_camera_get(m_scene, name); }
    // Carries out the posted events before returning, which makes the results of earlier calls
    // visible in the scene.
    void flush() { m_api->events_flush(true); }
    // The cell holds a pointer to the shared environment shader. It is read anew each time, so a
    // test compares against the shader that is shared now and not one remembered from setup.
    vyrShader *shared() { return *m_api->session()->environment_cell; }

    void post(vyrRT_event *event) { m_api->post(event); }

    // Declared before m_api, so it is destroyed after it: members go in reverse order, and the
    // folder object outlives the api that loaded its scene from there.
    testsupport::TempDir m_dir;
    std::string m_file;
    std::string m_exe;
    ApiPtr m_api;
    // Borrowed from m_api and not deleted here; valid only while m_api lives.
    vyrScene *m_scene = nullptr;
};

// Records hold floats, so the comparison allows 1e-5 for the loss against the expected vector.
// `what` names the field in a failure, since all three components report from the same lines.
void expectVector(const float actual[3], const vyrVector &expected, const char *what)
{
    EXPECT_NEAR(actual[0], expected.x, 1e-5) << what;
    EXPECT_NEAR(actual[1], expected.y, 1e-5) << what;
    EXPECT_NEAR(actual[2], expected.z, 1e-5) << what;
}

// Two cameras may state the same placement in different ways, as local values or through a
// transform. Comparing the resulting view matrices shows whether they see the same picture.
void expectSameView(const vyrMatrix &a, const vyrMatrix &b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-5) << "element " << i;
}

// After select_initial the current camera is an item named "active" with its own id, but with the
// view and environment shader of camera 13. The shader is the same pointer, not an equal copy, so
// the shared cell, the saved camera and the working copy all refer to one environment.
TEST_F(Cameras, InitialSelectionMakesTheWorkingCopy)
{
    vyrCamera *active = named("active");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(vyr_camera_get(m_scene), active);
    EXPECT_NE(active->id, kCubeCamera) << "the working copy has an item of its own";
    EXPECT_EQ(camera(active->id), active);
    EXPECT_EQ(shared(), camera(kCubeCamera)->environment_shader);
    EXPECT_EQ(active->environment_shader, shared());
    expectSameView(vyr_camera_view(*active), vyr_camera_view(*camera(kCubeCamera)));

    vyrRT_camera record;
    // The active record carries the id of the working copy, not that of the saved camera it was
    // made from.
    ASSERT_TRUE(m_api->camera_get_active(&record));
    EXPECT_EQ(record.id, active->id);
}

TEST_F(Cameras, GetGivesWorldValuesOfEitherPlacement)
{
    // The fixture states its placement in local values; give the second
    // camera canonical local values placed by a matrix instead.
    vyrCamera *cube = camera(kCubeCamera);
    const uint32_t placedId = m_api->camera_create("Placed");
    vyrCamera *placed = camera(placedId);
    ASSERT_NE(placed, nullptr);
    // The whole placement sits in the matrix here: the local eye is the origin, looking down -z
    // with y up. A read that ignored the transform would return (0, 0, 0) instead of (3, 2.5, 4).
    placed->transform = vyr_camera_view(*cube);
    placed->position = vyrVector();
    placed->direction = vyrVector(0, 0, -1);
    placed->up = vyrVector(0, 1, 0);
    const vyrVector eye(3, 2.5, 4);
    // The unit vector from the eye (3, 2.5, 4) towards (0, 0.5, 0), that is (-3, -2, -4) divided
    // by the square root of 29.
    const vyrVector look(-0.5570860145311556, -0.3713906763541037, -0.7427813527082074);
    for (const uint32_t id : {kCubeCamera, placedId}) {
        SCOPED_TRACE(id);
        vyrRT_camera record;
        // Marker values set before the read. They are checked at the end of the loop to show that
        // camera_get fills in the other fields and leaves these two as they were.
        record.update_mask = 0x5a;
        record.ortho_scale = 7.f;
        ASSERT_TRUE(m_api->camera_get(id, &record));
        expectVector(record.position, eye, "position");
        expectVector(record.direction, look, "direction");
        // Up need not be square to the view; the right axis it gives is.
        vyrVector right = vyrVector(record.up[0], record.up[1], record.up[2]).cross(look * -1.0);
        // With up (0, 1, 0) and the backward vector (0.557, 0.371, 0.743) the cross product is
        // (0.743, 0, -0.557), which normalizes to (0.8, 0, -0.6). Any up vector in the same plane
        // gives the same axis, so the test does not depend on which one the record returns.
        right.normalize();
        EXPECT_NEAR(right.x, 0.8, 1e-5);
        EXPECT_NEAR(right.z, -0.6, 1e-5);
        EXPECT_FLOAT_EQ(record.fov, 40.f);
        // The extent is stated as a half angle: a field of view of 40 gives 20.
        EXPECT_FLOAT_EQ(record.fov_extent[3], 20.f);
        EXPECT_EQ(record.id, id);
        EXPECT_FALSE(record.depth_of_field);
        EXPECT_FALSE(record.environment_locked);
        EXPECT_EQ(record.update_mask, 0x5a) << "a read leaves the mask";
        EXPECT_EQ(record.ortho_scale, 7.f) << "and the ortho scale";
    }
    expectSameView(vyr_camera_view(*placed), vyr_camera_view(*cube));
}

// Writes a record back just as it was read, with the mask limited to the placement. The view must
// not move, and the altered fields outside the mask must have no effect.
TEST_F(Cameras, RoundTripOfThePlacementChangesOnlyTheMaskedFields)
{
    vyrCamera *cube = camera(kCubeCamera);
    // A horizontal half angle that no record field in this test supplies, so a set that recomputed
    // the angles despite the mask would lose the 25.
    cube->h_a = 25.f;
    cube->flags = 0x4;
    const vyrMatrix view = vyr_camera_view(*cube);
    // A copy by value, so it keeps the old field of view and vertical angle while the camera
    // itself is changed.
    const vyrCamera before = *cube;

    vyrRT_camera record;
    ASSERT_TRUE(m_api->camera_get(kCubeCamera, &record));
    // 0x27 is bits 0x01, 0x02, 0x04 and 0x20. It leaves out 0x08, 0x40 and 0x80, which the other
    // tests use for the field of view, the lens and the flags.
    record.update_mask = 0x27;
    // Fields the mask leaves out must not reach the camera.
    record.fov = 90.f;
    record.fov_extent[0] = 1.f;
    record.orthographic = true;
    record.flags = 0xFF00;
    record.depth_of_field = true;
    m_api->camera_set(kCubeCamera, &record);
    flush();

    // Record values are in world space, so writing them must reset the transform to identity. Had
    // the old matrix stayed, it would be applied a second time and the view would shift.
    EXPECT_TRUE(cube->transform.is_identity());
    expectSameView(vyr_camera_view(*cube), view);
    EXPECT_EQ(cube->fov, before.fov);
    EXPECT_EQ(cube->v_a, before.v_a);
    EXPECT_EQ(cube->h_a, 25.f);
    EXPECT_EQ(cube->orthographic, 0);
    EXPECT_EQ(cube->lens_shader, nullptr);
    EXPECT_EQ(cube->flags, 0x4u | 0x20u | 0x80u) << "pivot given and changed through a record";
    EXPECT_EQ(cube->has_pivot, 0);
    EXPECT_EQ(vyr_camera_get(m_scene), named("active")) << "not activated";
}

// The window is stored as left, right, bottom, top around the centre. Half the width is
// ortho_scale * tan(fov / 2) = 2 * tan(30 degrees) = 1.1547005, and the top is that times height /
// width: at 800 x 600, 1.1547005 * 0.75 = 0.8660254.
TEST_F(Cameras, OrthographicWindowFollowsFovScaleAndResolution)
{
    const struct {
        int32_t width, height;
        float top;
    } cases[] = {
        {800, 600, 0.8660254f},
        {0, 600, 1.1547005f}, // no width: a square window, no division by zero
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The resolution is written before the set is posted, because the window's top and bottom
        // are fitted to the scene options when the camera takes the record.
        vyr_scene_options(m_scene)->width = c.width;
        vyr_scene_options(m_scene)->height = c.height;
        vyrRT_camera record;
        record.update_mask = 0x08;
        record.fov = 60.f;
        record.orthographic = true;
        record.ortho_scale = 2.f;
        m_api->camera_set_active(&record);
        flush();
        const vyrCamera *active = vyr_camera_get(m_scene);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->orthographic, 1);
        EXPECT_NEAR(active->window[1], 1.1547005f, 1e-5f);
        EXPECT_NEAR(active->window[0], -1.1547005f, 1e-5f);
        EXPECT_NEAR(active->window[3], c.top, 1e-5f);
        EXPECT_NEAR(active->window[2], -c.top, 1e-5f);
        // The perspective angle is kept up to date as well, as half of 60, even though the camera
        // is now orthographic.
        EXPECT_FLOAT_EQ(active->v_a, 30.f);
    }

    // A new resolution refits top and bottom; a zero width leaves them.
    cameras().ortho_aspect_update(1000, 500);
    // 500 / 1000 halves the 1.1547005 of the half width. The next call passes a width of 0 and
    // must leave this value alone, since there is no ratio to fit to.
    EXPECT_NEAR(vyr_camera_get(m_scene)->window[3], 1.1547005f / 2, 1e-5f);
    cameras().ortho_aspect_update(0, 500);
    EXPECT_NEAR(vyr_camera_get(m_scene)->window[3], 1.1547005f / 2, 1e-5f);
    EXPECT_TRUE(std::isfinite(vyr_camera_get(m_scene)->window[2]));

    // Mask 0x08 without orthographic goes back to perspective.
    vyrRT_camera perspective;
    perspective.update_mask = 0x08;
    perspective.fov = 50.f;
    m_api->camera_set_active(&perspective);
    flush();
    EXPECT_EQ(vyr_camera_get(m_scene)->orthographic, 0);
}

// camera_set_active compares the record's id with the camera on show. Three cases are covered: an
// id that is not shown is ignored, 0xFFFFFFFF means whichever camera is current, and the id of the
// saved camera behind the working copy is accepted too.
TEST_F(Cameras, SetActiveAppliesOnlyToTheCurrentCamera)
{
    const uint32_t other = m_api->camera_create("Other");
    vyrRT_camera record;
    record.update_mask = VYR_RT_CAMERA_POSITION;
    record.position[0] = 9.f;
    record.id = other; // not the camera shown: ignored
    m_api->camera_set_active(&record);
    flush();
    // Neither camera may have moved: the record must not reach the working copy, nor be redirected
    // to the camera it names.
    EXPECT_NE(vyr_camera_get(m_scene)->position.x, 9.0);
    EXPECT_NE(camera(other)->position.x, 9.0);

    record.id = 0xFFFFFFFFu;
    m_api->camera_set_active(&record);
    flush();
    EXPECT_EQ(vyr_camera_get(m_scene)->position.x, 9.0);

    // The working camera shows the saved one it was made from: an edit of
    // that camera is its edit, and the saved camera keeps its own values.
    m_api->camera_use(other);
    // Flushed before the edit is posted, so the working copy already stands for `other` when the
    // record with that id arrives.
    flush();
    record.position[0] = 4.f;
    record.id = other;
    m_api->camera_set_active(&record);
    flush();
    EXPECT_EQ(vyr_camera_get(m_scene)->position.x, 4.0);
    // The edit stays in the working copy. Saving it to the camera itself takes camera_set with
    // that camera's id.
    EXPECT_NE(camera(other)->position.x, 4.0);
}

// With mask 0x80 the record replaces the flags except for bits the camera owns. 0x10, the
// environment lock, and 0x20 survive from the old flags, and 0x80 is added by any set through a
// record: 0x0F00 | 0x10 | 0x20 | 0x80 = 0x0FB0.
TEST_F(Cameras, FlagsKeepTheLockAndTheStickyBits)
{
    vyrCamera *cube = camera(kCubeCamera);
    cube->flags = 0x10 | 0x20;
    vyrRT_camera record;
    record.update_mask = 0x80;
    record.flags = 0x0F00;
    m_api->camera_set(kCubeCamera, &record);
    flush();
    EXPECT_EQ(cube->flags, 0x0F00u | 0x10u | 0x20u | 0x80u);

    record.flags = 0x10;
    // Cleared so that a 0x10 in the result could only have come from the record. Locking also
    // needs a shader of the camera's own, which only camera_set_environment_lock provides.
    cube->flags = 0;
    m_api->camera_set(kCubeCamera, &record);
    flush();
    EXPECT_EQ(cube->flags, 0x80u) << "a record cannot lock the environment";
}

// camera_use does not switch the scene to another camera item. It copies the values of the chosen
// one into "active", which keeps its address, id and name, so pointers and ids held for the
// working copy stay good.
TEST_F(Cameras, UseCopiesTheCameraIntoTheWorkingCopy)
{
    const uint32_t other = m_api->camera_create("Other");
    camera(other)->position = vyrVector(1, 2, 3);
    // Bit 0x01 is set on the source so that its absence afterwards shows it is cleared during the
    // copy and was not simply unset before.
    camera(other)->flags |= 0x01;
    vyrCamera *active = named("active");
    const uint32_t activeId = active->id;
    m_api->camera_use(other);
    flush();
    EXPECT_EQ(vyr_camera_get(m_scene), active);
    EXPECT_EQ(active->position.x, 1.0);
    EXPECT_EQ(active->id, activeId);
    EXPECT_STREQ(active->name, "active");
    EXPECT_EQ(active->flags & 0x01u, 0u);

    // The working copy itself: nothing copied, bit 0x01 still cleared.
    active->flags |= 0x01;
    active->position.x = 5;
    m_api->camera_use(activeId);
    flush();
    EXPECT_EQ(active->position.x, 5.0);
    EXPECT_EQ(active->flags & 0x01u, 0u);
    EXPECT_EQ(vyr_camera_get(m_scene), active);
}

TEST_F(Cameras, CreateCopiesTheCurrentCameraUnderAFreshId)
{
    vyrCamera *active = named("active");
    // 0x13 is bits 0x01, 0x02 and 0x10, none of which may pass to the new camera. Without the lock
    // bit, the copy correctly refers to the same environment shader as the camera it came from.
    active->flags |= 0x13;
    const uint32_t id = m_api->camera_create("Copy");
    // 0xFFFFFFFF is the id returned when no camera was made, so it must be ruled out before the
    // lookup.
    ASSERT_NE(id, 0xFFFFFFFFu);
    EXPECT_NE(id, active->id);
    vyrCamera *copy = camera(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "Copy");
    EXPECT_EQ(copy->environment_shader, active->environment_shader);
    EXPECT_EQ(copy->flags & 0x13u, 0u) << "not environment-locked";
    EXPECT_EQ(vyr_group_item_from_id(m_scene, id)->kind, VYR_ITEM_CAMERA);
    vyrRT_camera record;
    EXPECT_TRUE(m_api->camera_get(id, &record));
}

// Both removals are posted and handled in one flush. Refusing the working copy must not stop the
// removal queued behind it.
TEST_F(Cameras, RemoveKeepsTheWorkingCopy)
{
    const uint32_t id = m_api->camera_create("Gone");
    MessageCapture messages;
    m_api->camera_remove(named("active")->id);
    m_api->camera_remove(id);
    flush();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot remove active camera\n"), 1) << messages.all();
    EXPECT_NE(named("active"), nullptr);
    EXPECT_EQ(named("Gone"), nullptr);
    EXPECT_EQ(camera(id), nullptr);
    // Emptied so that the count below covers only the report from reading the removed id.
    messages.clear();
    vyrRT_camera record;
    EXPECT_FALSE(m_api->camera_get(id, &record));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL), 1) << messages.all();
}

// Locking gives the camera a clone of the shared environment and sets flag 0x10. Locking again
// must keep that clone, or edits made to it since would be lost. Unlocking points the camera back
// at the shared shader and clears the flag.
TEST_F(Cameras, EnvironmentLockClonesOnceAndUnlockShares)
{
    vyrCamera *cube = camera(kCubeCamera);
    m_api->camera_set_environment_lock(kCubeCamera, true);
    flush();
    vyrShader *own = cube->environment_shader;
    EXPECT_NE(own, shared());
    EXPECT_NE(own, nullptr);
    EXPECT_TRUE(cube->flags & 0x10u);
    vyrRT_camera record;
    ASSERT_TRUE(m_api->camera_get(kCubeCamera, &record));
    EXPECT_TRUE(record.environment_locked);

    m_api->camera_set_environment_lock(kCubeCamera, true);
    flush();
    EXPECT_EQ(cube->environment_shader, own) << "no second clone";

    m_api->camera_set_environment_lock(kCubeCamera, false);
    flush();
    EXPECT_EQ(cube->environment_shader, shared());
    EXPECT_FALSE(cube->flags & 0x10u);
}

// A locked camera has its own shader, yet rendering goes through the shared one. On camera_use the
// parameter values are therefore copied into the shared shader, and its pointer stays the same for
// everyone who holds it.
TEST_F(Cameras, UsingALockedCameraCopiesItsEnvironmentIntoTheSharedOne)
{
    m_api->camera_set_environment_lock(kCubeCamera, true);
    flush();
    vyrShader *own = camera(kCubeCamera)->environment_shader;
    auto *color = static_cast<float *>(vyr_shader_parameter_slot(own, vyr_shader_parameter_find(own, "color")));
    ASSERT_NE(color, nullptr);
    // 0.125 is exact in binary, so the copy can be compared with EXPECT_EQ.
    color[0] = 0.125f;
    m_api->camera_use(kCubeCamera);
    flush();
    vyrCamera *active = vyr_camera_get(m_scene);
    EXPECT_STREQ(active->name, "active");
    EXPECT_EQ(active->environment_shader, shared()) << "the working copy renders with the shared shader";
    const auto *copied = static_cast<const float *>(
        vyr_shader_parameter_slot(shared(), vyr_shader_parameter_find(shared(), "color")));
    EXPECT_EQ(copied[0], 0.125f);
    // The lock flag does come across with the copy, although the shader pointer does not.
    EXPECT_TRUE(active->flags & 0x10u);
}

TEST_F(Cameras, LensMaskBuildsAndDropsTheDepthOfField)
{
    vyrRT_camera record;
    record.update_mask = 0x40;
    record.depth_of_field = true;
    record.fstop = 2.f;
    record.focal_length = 50.f;
    record.focal_distance = 3.f;
    m_api->camera_set(kCubeCamera, &record);
    flush();
    vyrCamera *cube = camera(kCubeCamera);
    ASSERT_NE(cube->lens_shader, nullptr);
    EXPECT_STREQ(cube->lens_shader->definition->name, "rtrt_dof_effect");
    // The expected aperture of 0.025 equals 50 / 2 / 1000, from the focal length and the f-stop.
    EXPECT_FLOAT_EQ(vyr_camera_to_pt(*cube, 32, 32).aperture, 0.025f);

    vyrRT_camera back;
    ASSERT_TRUE(m_api->camera_get(kCubeCamera, &back));
    EXPECT_TRUE(back.depth_of_field);
    EXPECT_FLOAT_EQ(back.fstop, 2.f);
    EXPECT_FLOAT_EQ(back.focal_length, 50.f);
    EXPECT_FLOAT_EQ(back.focal_distance, 3.f);

    // Same mask with depth of field off: the bit means "the lens fields are valid", so a false
    // value removes the lens rather than leaving it.
    record.depth_of_field = false;
    m_api->camera_set(kCubeCamera, &record);
    flush();
    EXPECT_EQ(cube->lens_shader, nullptr);

    // A panorama lens is no depth of field: it stays.
    vyrShader *hdri = vyr_shader_create(vyr_shader_definition_find("lens_hdri"));
    vyr_scene_add_shader(m_scene, hdri);
    cube->lens_shader = hdri;
    m_api->camera_set(kCubeCamera, &record);
    flush();
    EXPECT_EQ(cube->lens_shader, hdri);
    // `back` still says true from the earlier read, so false here shows that the field is written
    // even when the lens is of another kind.
    ASSERT_TRUE(m_api->camera_get(kCubeCamera, &back));
    EXPECT_FALSE(back.depth_of_field);
}

// Posts the lens event directly. Id 0 stands for the current camera, an unknown lens name reports
// an error and removes the lens in place, and an id of a non-camera is reported without touching
// any camera.
TEST_F(Cameras, CustomLensEventSetsOrDropsTheLens)
{
    auto lensEvent = [](uint32_t id, const char *name) {
        auto *event = new vyrRT_event(RT_camera_set_custom_lens);
        event->set<uint32_t>(vyrRT_camera_payload::kId, id);
        // The event is handled later, in flush, so it carries a duplicate of the name and does not
        // depend on the caller's string. A null name is passed on as null.
        event->set<char *>(vyrRT_camera_payload::kLensName, name ? vyr_string_dup(name) : nullptr);
        vyrRT_dof_settings settings;
        settings.fstop = 4.f;
        settings.focus_distance = 2.f;
        settings.focal_length = 35.f;
        event->set<vyrRT_dof_settings>(vyrRT_camera_payload::kLensSettings, settings);
        return event;
    };
    MessageCapture messages;
    post(lensEvent(0, "rtrt_dof_effect"));
    flush();
    vyrCamera *active = vyr_camera_get(m_scene);
    ASSERT_NE(active->lens_shader, nullptr);
    vyrRT_camera record;
    ASSERT_TRUE(m_api->camera_get(active->id, &record));
    EXPECT_FLOAT_EQ(record.focal_length, 35.f);

    post(lensEvent(0, "no_such_lens"));
    post(lensEvent(kCubeObject, "rtrt_dof_effect"));
    flush();
    EXPECT_EQ(active->lens_shader, nullptr);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot find lens \"no_such_lens\"\n"), 1) << messages.all();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "The id specified [11] is not a camera\n"), 1) << messages.all();
    // Id 0 changed the working copy alone; the saved camera it was made from has no lens.
    EXPECT_EQ(camera(kCubeCamera)->lens_shader, nullptr);
}

TEST_F(Cameras, ThePanoramaLensTurnsTheCameraIntoAFullPanorama)
{
    // The settings travel at the start of the engine's lens block.
    union {
        vyrRT_dof_settings block;
        vyrPanorama_settings panorama;
    } lens{};
    lens.panorama = vyrPanorama_settings();
    lens.panorama.type = VYR_PANORAMA_SPHERICAL;
    vyrRT_settings s{};
    // The offsets 0, 2 and 4 leave two words for each pointer. Word 4 is the camera id, and 0
    // again means the current camera. `lens` stays in scope past the flush, so the pointer in word
    // 2 is good whenever it is read.
    vyrRT_settings_words::put<const char *>(s, 0, "lens_panorama_map");
    vyrRT_settings_words::put<const vyrRT_dof_settings *>(s, 2, &lens.block);
    vyrRT_settings_words::put<uint32_t>(s, 4, 0);
    MessageCapture messages;
    ASSERT_TRUE(m_api->settings_set(68, &s));
    flush();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot find lens \"lens_panorama_map\"\n"), 0) << messages.all();
    vyrCamera *active = vyr_camera_get(m_scene);
    ASSERT_NE(active->lens_shader, nullptr);
    EXPECT_STREQ(active->lens_shader->definition->name, "lens_panorama_map");

    // Primary rays: the image centre looks ahead, the left edge behind, the
    // top straight up (640 x 480: the whole round across the width).
    vyrVector centre, edge, top;
    // Column 320 of 640 is angle zero and column 0 is half a turn away, hence 1 and -1. The top
    // row gives the camera's own up axis, which is square to the view direction, so its product is
    // 0 even though this camera looks downwards.
    ASSERT_TRUE(m_api->primary_ray_get(320, 240, nullptr, &centre));
    ASSERT_TRUE(m_api->primary_ray_get(0, 240, nullptr, &edge));
    ASSERT_TRUE(m_api->primary_ray_get(320, 0, nullptr, &top));
    vyrRT_camera record;
    ASSERT_TRUE(m_api->camera_get_active(&record));
    EXPECT_FALSE(record.depth_of_field) << "the panorama lens is no depth of field, whatever the camera's flags";
    const vyrVector ahead(record.direction[0], record.direction[1], record.direction[2]);
    EXPECT_NEAR(centre.dot(ahead), 1.0, 1e-4);
    EXPECT_NEAR(edge.dot(ahead), -1.0, 1e-4);
    EXPECT_NEAR(top.dot(ahead), 0.0, 1e-4);

    // A panorama camera (flag 0x1000) keeps its lens out of depth of field:
    // nothing is read as depth of field and nothing written into the lens.
    record.flags |= VYR_RT_CAMERA_FLAG_LENS_OFF;
    record.update_mask = VYR_RT_CAMERA_FLAGS;
    m_api->camera_set_active(&record);
    flush();
    ASSERT_TRUE(m_api->camera_get_active(&record));
    EXPECT_FALSE(record.depth_of_field);
    record.update_mask = VYR_RT_CAMERA_LENS;
    record.depth_of_field = true;
    record.fstop = 2.8f;
    record.focal_length = 35.f;
    m_api->camera_set_active(&record);
    flush();
    // The lens must have survived a record that asks for depth of field with an f-stop of 2.8 and
    // a focal length of 35. The read below checks its contents too, since those values would
    // otherwise land in the panorama's settings.
    ASSERT_EQ(vyr_camera_get(m_scene)->lens_shader, active->lens_shader);
    vyrPanorama_settings back;
    ASSERT_NE(vyr_call_info_shader(nullptr, active->lens_shader, VYR_INFO_LENS_GET, &back), 0);
    EXPECT_EQ(back.type, VYR_PANORAMA_SPHERICAL);
    EXPECT_FLOAT_EQ(back.eye_separation, 65.f);
    // Clearing depth of field removes it, as it does every lens but the
    // environment lens.
    record.depth_of_field = false;
    m_api->camera_set_active(&record);
    flush();
    EXPECT_EQ(vyr_camera_get(m_scene)->lens_shader, nullptr);
}

// The api calls check the id themselves: they report, return false and post no event. A missing id
// and an item of the wrong kind have separate messages, each expected exactly once.
TEST_F(Cameras, UnknownIdsAreReportedAndPostNothing)
{
    MessageCapture messages;
    vyrRT_camera record;
    EXPECT_FALSE(m_api->camera_get(999, &record));
    EXPECT_FALSE(m_api->camera_get(kCubeObject, &record));
    EXPECT_FALSE(m_api->camera_use(999));
    EXPECT_FALSE(m_api->camera_use(kCubeObject));
    EXPECT_FALSE(m_api->camera_set(999, &record));
    EXPECT_FALSE(m_api->camera_remove(kCubeObject));
    EXPECT_FALSE(m_api->camera_set_environment_lock(999, true));
    EXPECT_FALSE(m_api->camera_set_active(nullptr));
    // Has to come before the event posted by hand further down, which would set this flag.
    EXPECT_FALSE(m_api->session()->events_pending.load()) << "nothing posted";
    const char *const expected[] = {
        "Invalid id [999] specified for camera_get\n",
        "The id specified [11] is not a camera\n",
        "Invalid id [999] specified for camera_use\n",
        "Not camera id [11] specified for camera_use\n",
        "Invalid id [999] specified for camera_set\n",
        "Not camera id [11] specified for camera_remove\n",
        "Invalid id [999] specified for camera_set_environment_lock\n",
    };
    for (const char *text : expected)
        EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, text), 1) << text << messages.all();

    // The render thread checks again: the camera went in between.
    auto *use = new vyrRT_event(RT_camera_use);
    use->set<uint32_t>(vyrRT_camera_payload::kId, 999);
    post(use);
    flush();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Internal error with id for camera_use\n"), 1) << messages.all();
}

TEST_F(Cameras, SetByIdCanActivate)
{
    const uint32_t other = m_api->camera_create("Other");
    vyrRT_camera record;
    record.update_mask = VYR_RT_CAMERA_POSITION;
    record.position[1] = 6.f;
    // The last argument asks for activation. The saved camera takes the record first and is then
    // copied into the working copy, so both end up at y = 6, unlike camera_set_active, which
    // changes the working copy only.
    EXPECT_TRUE(m_api->camera_set(other, &record, false, true));
    flush();
    EXPECT_EQ(camera(other)->position.y, 6.0);
    EXPECT_EQ(vyr_camera_get(m_scene)->position.y, 6.0) << "the working copy took it";
}

} // namespace
