/*
 * Drives the render API as an application would: loads a scene, posts edits, then checks picks,
 * frames, object state and logged messages. Edits travel through an event queue, so a test must
 * let the queue be handled before it looks at the scene: by flushing on its own thread when no
 * render loop runs, or by waiting for a new frame when one does. The scenes come from a cube
 * fixture or from text built here. Picking is tested both against a running sampler and against a
 * trace world that is absent or out of date.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "facadetest.h"
#include "rtapi/materials/vyrrt_edit_records.h"
#include "rtapi/events/vyrrt_event.h"
#include "rtapi/scene/vyrrt_object_events.h"
#include "rtapi/scene/vyrrt_object_mesh.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/scene/vyrrt_pick.h"
#include "rtapi/api/vyrrt_session.h"
#include "vyrrender/pt/ptframebuffer.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;
namespace ev = vyrRT_object_events;

// Stands for no id in both directions: a pick that hits nothing reports it, and a move passes it
// when there is no previous item to name.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Item ids in the cube fixture. kProduct is a group with kCube in it, and kCameraItem is an item
// that is not an object, so the last two serve as the wrong kind of id in several tests.
constexpr uint32_t kCube = 11, kGround = 12, kProduct = 10, kCameraItem = 13;
// Deadline for one whole freshFrame call, not for a single pass.
constexpr double kFrameWaitSeconds = 60.0;
// The primary rays' image: the scene options' resolution.
constexpr int32_t kCentreX = 320, kCentreY = 240;

// A square of two triangles from -1 to 1 in x and y, facing along z at the given depth, so a ray
// down the middle of the view meets it at that depth.
std::string quad(uint32_t id, double z, uint32_t material)
{
    std::ostringstream s;
    s << "object \"Plane " << id << "\" visible {\n  id " << id << "\n  mesh {\n    positions 4 ( -1 -1 " << z
      << "  1 -1 " << z << "  1 1 " << z << "  -1 1 " << z << " )\n    triangles 2 ( 0 1 2  0 2 3 )\n  }\n"
      << "  material_ref " << material << "\n}\n";
    return s.str();
}

// `passing` planes that let rays through (material 1) in front of the
// camera, then `opaque` ones (material 2), 0.01 apart from z = -1 on.
std::string planeStack(int passing, int opaque)
{
    // The camera sits at the origin and looks down -z, so the distance to a plane straight ahead
    // is simply minus its z. Material slots point at the shaders by number: slot 0 of material 1
    // uses shader 1, which has opacity 0.
    std::string text = kSceneHeader + R"(shader "rtrt_surface" 1 {
  opacity 0
}
shader "rtrt_surface" 2 {
  base_color rgb(0.5, 0.5, 0.5)
}
material "Clear" {
  slot 0 @1
  id 1
}
material "Solid" {
  slot 0 @2
  id 2
}
camera "Front" {
  position vec(0, 0, 0)
  direction vec(0, 0, -1)
  up vec(0, 1, 0)
  fov 40.0
  "id" 5
}
)";
    // Plane i gets id 100 + i and depth -1 - 0.01 * i. With one passing and one opaque plane, id
    // 100 lies at -1.00 with material 1 and id 101 at -1.01 with material 2.
    for (int i = 0; i < passing + opaque; ++i)
        text += quad(100 + uint32_t(i), -1.0 - 0.01 * i, i < passing ? 1 : 2);
    return text;
}

// Gives each test its own initialised API. A test loads a scene first, because the lookups below
// go straight into the loaded scene, and then either calls apply() or starts the render loop with
// begin().
class Objects : public testing::Test {
protected:
    void SetUp() override
    {
        m_exe = executablePath();
        m_api = newApi();
        ASSERT_EQ(m_api->init(record(m_exe)), VYR_RT_SUCCESS);
    }

    void load(const std::string &path)
    {
        ASSERT_EQ(m_api->scene_load(path.c_str()), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
    }
    void loadCube() { load(testsupport::fixturePath("scenes/cube.qsn")); }
    void loadText(const std::string &text)
    {
        const std::string path = m_dir.file("scene.qsn");
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before load reads the path.
        std::ofstream(path) << text;
        load(path);
    }

    // Without a render loop the queued events are handled on this thread.
    void apply() { m_api->events_flush(true); }

    // The side sets the size of the rendered frames and nothing else the tests rely on: pick
    // coordinates stay in the scene options' resolution, so kCentreX and kCentreY still name the
    // middle when the frame is only 16 by 16.
    void begin(int side)
    {
        ASSERT_EQ(m_api->render_begin(), 1);
        m_api->realtime_sampler()->set_resolution(side, side);
    }
    // A full-resolution frame rendered after everything posted so far was
    // applied (the first passes after a restart are coarse).
    bool freshFrame(vyr::pt::Frame8 &frame)
    {
        m_api->sync();
        // Takes away a frame that may have been finished already, so that it is not counted below.
        // The result does not matter, since there may be none.
        m_api->realtime_frame_take(true, &frame, nullptr);
        const double limit = vyr_get_time() + kFrameWaitSeconds;
        // Coarse passes are taken and thrown away, as their block size is above 1. Two
        // full-resolution frames are needed, and the second one is what the caller gets in frame.
        for (int taken = 0; taken < 2 && vyr_get_time() < limit;) {
            if (!m_api->realtime_frame_take(true, &frame, nullptr))
                vyr_sleep(2);
            else if (frame.info.blockSize == 1)
                ++taken;
        }
        // False means the deadline passed, in which case frame may hold a coarse or older picture.
        // Callers assert on the result before they read pixels.
        return vyr_get_time() < limit;
    }

    vyrObject *object(uint32_t id) { return vyr_object_from_id(m_api->scene_get(), id); }
    // The id must name a group that exists: the lookup result is dereferenced unchecked and its
    // target is cast without a test of the item's kind.
    vyrGroup *group(uint32_t id)
    {
        return static_cast<vyrGroup *>(vyr_group_item_from_id(m_api->scene_get(), id)->ref);
    }
    vyrScene_options &sceneOptions() { return *vyr_scene_options(m_api->scene_get()); }

    // The event is allocated here and handed over to the queue, so it is not deleted in the test.
    // The fill argument is a plain function pointer, which means that a lambda passed for it
    // cannot capture anything.
    void post(uint32_t type, void (*fill)(vyrRT_event &))
    {
        auto *event = new vyrRT_event(type);
        fill(*event);
        m_api->post(event);
    }

    // Members are destroyed in reverse order, so the API goes first, while the executable path and
    // the temporary directory with the scene file still exist.
    std::string m_exe;
    testsupport::TempDir m_dir;
    ApiPtr m_api;
};

// Red minus green of the frame's centre pixel: large on the red cube.
int centreRedness(const vyr::pt::Frame8 &frame)
{
    // Four bytes a pixel, rows one after the other. In a 16 by 16 frame the centre is row 8,
    // column 8, which gives 4 * (8 * 16 + 8) = 544 for red and 545 for green.
    const size_t i = 4 * (size_t(frame.height / 2) * size_t(frame.width) + size_t(frame.width / 2));
    return int(frame.rgba[i]) - int(frame.rgba[i + 1]);
}

TEST_F(Objects, PickFindsTheCubeAndMissesTheSky)
{
    loadCube();
    begin(16);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));

    vyrRT_pick pick;
    // A value that is not the expected one, so the check for 0 below proves that the pick writes
    // this field rather than leaving it alone.
    pick.pick_extra = 7;
    ASSERT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, 0));
    EXPECT_EQ(pick.object_id, kCube);
    EXPECT_EQ(pick.material_id, 0u);
    EXPECT_EQ(pick.pick_extra, 0);
    EXPECT_EQ(pick.ray, m_api->ray_get());
    // The camera looks at the cube's centre from about 5.39 away.
    EXPECT_GT(pick.hit_distance, 4.0);
    // The cube's near side is closer than its centre, so the hit has to come in under the distance
    // to the centre.
    EXPECT_LT(pick.hit_distance, 5.39);
    EXPECT_NEAR(pick.hit_point.y, 0.5, 0.6);

    // Same column but far down the image, past the cube, where the ray meets the ground.
    ASSERT_TRUE(m_api->pick(kCentreX, 470, &pick, 0));
    EXPECT_EQ(pick.object_id, kGround);
    EXPECT_EQ(pick.material_id, 1u);

    // The top left corner looks at the sky. The record still holds the ground's ids from the pick
    // before, so the checks show that a miss overwrites them with kNone. The call with a null
    // record shows that a miss copes without one.
    EXPECT_FALSE(m_api->pick(0, 0, &pick, 0));
    EXPECT_EQ(pick.object_id, kNone);
    EXPECT_EQ(pick.material_id, kNone);
    EXPECT_FALSE(m_api->pick(0, 0, nullptr, 0));
    m_api->render_stop();
}

// A primary ray goes through a pixel's corner while a pick goes through its middle. The test
// builds the middle direction from two neighbouring corners and compares the pick's ray with that.
TEST_F(Objects, PrimaryRayAndPickDifferByHalfAPixel)
{
    loadCube();
    begin(16);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));
    vyrVector origin, corner, farCorner;
    ASSERT_TRUE(m_api->primary_ray_get(100, 100, &origin, &corner));
    ASSERT_TRUE(m_api->primary_ray_get(101, 101, &origin, &farCorner));
    vyrRT_pick pick;
    m_api->pick(100, 100, &pick, 0);
    // The mean of the rays for (100, 100) and (101, 101) points at (100.5, 100.5). Averaging
    // shortens the vector, so it is normalised before it is compared with the pick's direction.
    vyrVector middle = (corner + farCorner) * 0.5;
    middle.normalize();
    const vyrVector picked = pick.ray->direction;
    EXPECT_NEAR(picked.x, middle.x, 1e-4);
    EXPECT_NEAR(picked.y, middle.y, 1e-4);
    EXPECT_NEAR(picked.z, middle.z, 1e-4);
    // Guards the comparison above: if picks used the corner ray, the difference here would vanish,
    // while a tolerance of 1e-4 alone might not show it.
    EXPECT_GT(std::fabs(picked.x - corner.x) + std::fabs(picked.y - corner.y), 1e-5);
    EXPECT_NEAR(origin.x, 3.0, 1e-6);
    m_api->render_stop();
}

TEST_F(Objects, PickGivesUpAfterTheIntersectionLimit)
{
    // The opaque plane is number 251 in the stack, so a pick without a limit would reach it and
    // succeed. Giving up earlier has to count as a miss, yet the distance still tells how far the
    // ray got: about 1 + 0.01 * 200 = 3.00.
    loadText(planeStack(250, 1));
    begin(8);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));
    vyrRT_pick pick;
    EXPECT_FALSE(m_api->pick(kCentreX, kCentreY, &pick, 0));
    EXPECT_EQ(pick.object_id, kNone);
    EXPECT_EQ(pick.material_id, kNone);
    // 201 intersections: the last plane met lies 2.00 behind the first.
    EXPECT_NEAR(pick.hit_distance / 1.0, 1.0 + 0.01 * (vyrRT_picking::kMaxIntersections - 1), 0.02);
    m_api->render_stop();
}

// With a single clear plane the pick must carry on to the one behind it and report that plane's
// object, material and distance, 1.01 straight ahead, instead of the 1.00 of the plane it went
// through.
TEST_F(Objects, PickLooksThroughPassThroughSurfaces)
{
    loadText(planeStack(1, 1));
    begin(8);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));
    vyrRT_pick pick;
    ASSERT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, 0));
    EXPECT_EQ(pick.object_id, 101u);
    EXPECT_EQ(pick.material_id, 2u);
    EXPECT_GT(pick.hit_distance, 1.00001);
    m_api->render_stop();
}

// Counts the requests a cut-away surface is asked and lets nothing through.
std::vector<int> g_cutawayRequests;

// Returning 0 tells the caller that the surface does not let the ray pass, so the pick stops at
// the cube. The log keeps the order of the requests as well as their number.
int64_t countingCutaway(vyrRay *, vyrShader *, int request, void *)
{
    g_cutawayRequests.push_back(request);
    return 0;
}

TEST_F(Objects, CutawaySurfacesResolveTheHitUnlessTold)
{
    loadCube();
    begin(8);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));
    vyrShader_definition definition;
    definition.name = "vyr_cutaway";
    // Shader and definition live on the stack and are lent to the scene's material, so the
    // material must get its own shader back before this test returns.
    vyrShader cutaway;
    cutaway.definition = &definition;
    cutaway.info = countingCutaway;
    vyrMaterial *paint = vyr_material_get(m_api->scene_get(), 0);
    // The render loop is running and reads the same material, hence the pointer is exchanged under
    // the API's lock, both here and when it is put back.
    m_api->lock();
    vyrShader *kept = paint->shader;
    paint->shader = &cutaway;
    m_api->unlock();

    g_cutawayRequests.clear();
    vyrRT_pick pick;
    EXPECT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, 0));
    // By default the surface is first asked to resolve the hit and then whether it lets the ray
    // pass. With NO_CUTAWAY the first question is left out, but the second is still asked and the
    // cube is still found.
    EXPECT_EQ(g_cutawayRequests, (std::vector<int>{VYR_INFO_RESOLVE_HIT, VYR_INFO_PASS_THROUGH}));
    g_cutawayRequests.clear();
    EXPECT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, vyrRT_picking::NO_CUTAWAY));
    EXPECT_EQ(g_cutawayRequests, (std::vector<int>{VYR_INFO_PASS_THROUGH}));
    EXPECT_EQ(pick.object_id, kCube);

    m_api->lock();
    paint->shader = kept;
    m_api->unlock();
    m_api->render_stop();
}

// Follows hide, unhide and delete through to the pixels, not just to the flags. The cube is red
// and the ground is not, so the redness of the centre pixel tells which of the two is in front.
TEST_F(Objects, HiddenCubeLeavesTheNextFrame)
{
    loadCube();
    begin(16);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));
    EXPECT_GT(centreRedness(frame), 40);

    ASSERT_TRUE(m_api->object_hide(kCube));
    ASSERT_TRUE(freshFrame(frame));
    EXPECT_LT(centreRedness(frame), 20) << "the ground behind shows";
    // Hiding and deleting set a flag and leave the object in the scene, which is why it can still
    // be looked up by id afterwards, even after the delete further down.
    EXPECT_TRUE(object(kCube)->flags & VYR_OBJECT_HIDDEN);
    vyrRT_pick pick;
    ASSERT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, 0));
    EXPECT_EQ(pick.object_id, kGround);

    ASSERT_TRUE(m_api->object_unhide(kCube));
    ASSERT_TRUE(freshFrame(frame));
    EXPECT_GT(centreRedness(frame), 40);

    m_api->object_delete(kCube);
    ASSERT_TRUE(freshFrame(frame));
    EXPECT_LT(centreRedness(frame), 20);
    EXPECT_TRUE(object(kCube)->flags & VYR_OBJECT_DELETED);
    m_api->render_stop();
}

// Separates calls that check the id at once, which fail and log a message, from calls that merely
// post an event and report success whatever the id is.
TEST_F(Objects, UnknownIdsAreReported)
{
    loadCube();
    MessageCapture messages;
    EXPECT_FALSE(m_api->object_hide(999));
    EXPECT_FALSE(m_api->object_unhide(999));
    EXPECT_FALSE(m_api->object_rounded_edges(999, 1.f, 2.f));
    EXPECT_FALSE(m_api->object_transform2(999, vyrMatrix(), vyrMatrix(), 0));
    EXPECT_FALSE(m_api->object_bounds_get(999, nullptr, nullptr));
    // One message for each of the five calls above. The next call adds a sixth critical message of
    // another kind, as the cube exists but is not an instance.
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Cannot find object with id 999\n"), 5);
    EXPECT_FALSE(m_api->object_center_get(kCube, nullptr));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL,
                             "Need instance for material assignment (\"Cube\" [11] is not an instance)\n"),
              1);

    // Deletes are not checked when posted; the render thread ignores them.
    EXPECT_TRUE(m_api->object_delete(999));
    EXPECT_TRUE(m_api->object_undelete(kCameraItem));
    // Handles the posted delete and undelete. The total must stay at six, which shows that neither
    // the unknown id nor the item that is not an object gets a message here.
    apply();
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL), 6);

    EXPECT_FALSE(m_api->group_item_transform(999, vyrMatrix(), 0));
    EXPECT_FALSE(m_api->group_item_transform(kCube, vyrMatrix(), 0));
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Invalid id [999] specified for group_item_transform\n"), 1);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL,
                             "group_item_transform only supports groups at the moment [11 is not a group]\n"),
              1);
}

// The API object exists but init was not called on it, so there is no session. The two object
// calls warn, one message each; pick and primary_ray_get are checked for their result alone.
TEST_F(Objects, WithoutSessionTheApiIsNotInitialized)
{
    ApiPtr bare = newApi();
    MessageCapture messages;
    EXPECT_FALSE(bare->object_center_get(1, nullptr));
    EXPECT_FALSE(bare->object_transform2(1, vyrMatrix(), vyrMatrix(), 1));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "API not initialized\n"), 2);
    vyrRT_pick pick;
    EXPECT_FALSE(bare->pick(0, 0, &pick, 0));
    EXPECT_FALSE(bare->primary_ray_get(0, 0, nullptr, nullptr));
}

TEST_F(Objects, MeshReadAndReplace)
{
    loadCube();
    vyrRT_object_mesh mesh;
    ASSERT_TRUE(m_api->object_mesh_get(kCube, mesh));
    EXPECT_EQ(mesh.mesh->vertex_count, 24u);
    EXPECT_EQ(mesh.mesh->triangle_count, 12u);
    EXPECT_EQ(mesh.mesh_id, kCube);
    EXPECT_EQ(mesh.object, object(kCube));
    ASSERT_NE(mesh.material, nullptr);
    EXPECT_EQ(mesh.material->id, 0u);
    // Element 13 is the y part of the translation: matrices here keep the shift in elements 12 to
    // 14. The cube stands half a unit up.
    EXPECT_EQ(mesh.transform.m[13], 0.5);

    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[] = {0, 1, 2};
    vyrRT_object_mesh replacement;
    *replacement.mesh = vyrTrimesh();
    replacement.mesh->positions = positions;
    replacement.mesh->vertex_count = 3;
    replacement.mesh->indices = indices;
    replacement.mesh->triangle_count = 1;
    ASSERT_TRUE(m_api->object_mesh_set(kCube, replacement));
    // Replacing the mesh must not leave a hierarchy update open, or later calls would behave as if
    // the caller still held one.
    EXPECT_FALSE(m_api->in_hierarchy_update());
    apply(); // the render side resumes
    ASSERT_TRUE(m_api->object_mesh_get(kCube, mesh));
    EXPECT_EQ(mesh.mesh->triangle_count, 1u);

    MessageCapture messages;
    // Index 7 points past the three vertices, so the replacement is refused. The remaining calls
    // try an unknown id, a group for reading and a non-object for writing, and the log is compared
    // as a whole, order included.
    const uint32_t badIndices[] = {0, 1, 7};
    replacement.mesh->indices = badIndices;
    EXPECT_FALSE(m_api->object_mesh_set(kCube, replacement));
    EXPECT_FALSE(m_api->object_mesh_get(999, mesh));
    EXPECT_FALSE(m_api->object_mesh_set(999, mesh));
    EXPECT_FALSE(m_api->object_mesh_get(kProduct, mesh));
    EXPECT_FALSE(m_api->object_mesh_set(kCameraItem, mesh));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                    "Object \"Cube\" [id 11] does not allow setting a mesh\n",
                                    "Invalid id [999] specified for object_mesh_get\n",
                                    "Invalid id [999] specified for object_mesh_get\n",
                                    "Invalid id [10] for object_mesh_get. Only objects and instances are supported\n",
                                    "Invalid id [13] for object_mesh_get. Only objects are supported\n",
                                }));
}

TEST_F(Objects, RoundedEdgesTravelThroughTheQueue)
{
    loadCube();
    ASSERT_TRUE(m_api->object_rounded_edges(kCube, 0.05f, 4.f));
    // Both start at zero, so the first read has to succeed and still return the old value: the
    // getter looks at the object as it is, not at what waits in the queue.
    float first = 0, second = 0;
    ASSERT_TRUE(m_api->object_rounded_edges_get(kCube, &first, &second));
    EXPECT_EQ(first, 0.f) << "not applied before the render thread's batch";
    apply();
    ASSERT_TRUE(m_api->object_rounded_edges_get(kCube, &first, &second));
    EXPECT_EQ(first, 0.05f);
    EXPECT_EQ(second, 4.f);

    // Inside a hierarchy update the read does not take the lock again.
    m_api->hierarchy_update_begin();
    ASSERT_TRUE(m_api->in_hierarchy_update());
    EXPECT_TRUE(m_api->object_rounded_edges_get(kCube, &first, &second));
    m_api->hierarchy_update_end();
}

// Runs through the three modes with pure translations. These commute, so the results show whether
// a matrix replaces or multiplies but not on which side it is multiplied.
TEST_F(Objects, GroupItemTransformModes)
{
    loadCube();
    vyrMatrix moved;
    moved.translate(1, 2, 3);
    vyrMatrix turned;
    turned.rotate_deg(0, 90, 0);
    // A rotation to start from makes mode 2 tell: the result equals the new matrix only if the
    // rotation was dropped.
    group(kProduct)->set_local_transform(turned);

    ASSERT_TRUE(m_api->group_item_transform(kProduct, moved, 2));
    apply();
    EXPECT_EQ(group(kProduct)->local_transform, moved) << "absolute";

    ASSERT_TRUE(m_api->group_item_transform(kProduct, moved, 1));
    apply();
    // The group already holds the shift (1, 2, 3) from the step before, so applying it again gives
    // (2, 4, 6).
    vyrMatrix twice = moved;
    twice.translate(1, 2, 3);
    EXPECT_EQ(group(kProduct)->local_transform, twice) << "multiplied on";

    ASSERT_TRUE(m_api->group_transform(group(kProduct), moved, 0));
    apply();
    // Mode 0 builds on the present transform too: x was 2 and grows by 1 to 3.
    EXPECT_EQ(group(kProduct)->local_transform.m[12], 3.0);
}

TEST_F(Objects, ObjectTransformNeedsAnInstance)
{
    loadText(kSceneHeader + R"(object "Tri" visible {
  id 21
  mesh {
    positions 3 ( 0 0 0  1 0 0  0 2 0 )
    triangles 1 ( 0 1 2 )
  }
}
object "Copy" visible {
  id 22
  geometry 21
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1)
}
)");
    vyrVector centre, low, high;
    // The triangle spans 0 to 1 in x and 0 to 2 in y. Shifted by 4 in x, the copy reaches from 4
    // to 5, which puts its centre at (4.5, 1).
    ASSERT_TRUE(m_api->object_center_get(22, &centre));
    EXPECT_EQ(centre.x, 4.5);
    EXPECT_EQ(centre.y, 1.0);
    ASSERT_TRUE(m_api->object_bounds_get(22, &low, &high));
    EXPECT_EQ(high.x, 5.0);

    vyrMatrix local;
    local.translate(0, 0, 7);
    // Deliberately different from the local matrix, so that the checks after apply() can tell that
    // each matrix ends up in its own place.
    vyrMatrix world = local;
    world.scale(2.0);
    ASSERT_TRUE(m_api->object_transform2(22, world, local, 1));
    MessageCapture messages;
    // The id exists, so the call is accepted although object 21 owns its mesh and is not an
    // instance. The message is looked for after the queue has been handled.
    ASSERT_TRUE(m_api->object_transform2(21, world, local, 0));
    apply();
    EXPECT_EQ(object(22)->transform->local_transform, local);
    EXPECT_EQ(object(22)->transform->object_to_world, world);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL,
                             "Need instance for material assignment (\"Tri\" [21] is not an instance)\n"),
              1);
    ASSERT_TRUE(m_api->object_center_get(22, &centre));
    EXPECT_EQ(centre.z, 7.0);
}

TEST_F(Objects, MoveGroupItem)
{
    loadCube();
    MessageCapture messages;
    // Arguments are the item, its new parent and the item it should follow. The group does not
    // contain itself, so the previous id is bad here; the move is carried out all the same and the
    // item goes to the front. The other two calls name an unknown item and an unknown parent and
    // change nothing.
    m_api->move_group_item(kGround, kProduct, kProduct);
    m_api->move_group_item(999, kProduct, kNone);
    m_api->move_group_item(kCube, 998, kNone);
    apply();
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Bad previous node id (ignoring)\n",
                                                          "Cannot find node #999\n",
                                                          "Cannot find parent group with id 998?\n"}));
    EXPECT_EQ(group(kProduct)->first_item->id, kGround);
    EXPECT_EQ(group(kProduct)->first_item->next->id, kCube);

    // With a previous item that is in the group, the ground is taken from the front and linked in
    // right after the cube.
    m_api->move_group_item(kGround, kProduct, kCube);
    apply();
    EXPECT_EQ(group(kProduct)->first_item->id, kCube);
    EXPECT_EQ(group(kProduct)->first_item->next->id, kGround);
}

TEST_F(Objects, TimeAndSceneOptionEvents)
{
    loadCube();
    vyrRT_session &session = *m_api->session();
    ASSERT_TRUE(m_api->set_time(2.5f));
    apply();
    EXPECT_EQ(sceneOptions().current_time, 2.5f);
    EXPECT_EQ(session.render_options_get().animation_set_time, 2.5f);
    m_api->set_time(2.5f);
    // The queue is handled directly here because the return value matters: it says whether the
    // events call for a restart, which apply() does not pass on.
    EXPECT_FALSE(session.process_events(m_api->scene_get(), m_api->ray_get(), 1, nullptr))
        << "the time in effect restarts nothing";
    m_api->set_time(3.f);
    EXPECT_TRUE(session.process_events(m_api->scene_get(), m_api->ray_get(), 1, nullptr));

    // These four have no call of their own in this test, so the events are built by hand and each
    // payload is stored with the type its key expects. All four are queued before a single flush.
    post(RT_change_meter_scale, [](vyrRT_event &e) { e.set(ev::kMeterScale, 0.01f); });
    post(RT_use_threads, [](vyrRT_event &e) { e.set(ev::kThreadCount, int32_t(3)); });
    post(RT_set_scene_set, [](vyrRT_event &e) { e.set(ev::kSceneSetName, vyr_string_dup("Product")); });
    post(RT_toggle_render_nurbs, [](vyrRT_event &e) { e.set(ev::kNurbsOn, uint8_t(1)); });
    apply();
    EXPECT_EQ(m_api->options()->meter_scale, 0.01f);
    EXPECT_EQ(sceneOptions().meter_scale, 0.01f);
    EXPECT_EQ(sceneOptions().threads, 3);
    EXPECT_EQ(m_api->options()->active_scene_set, "Product");
    EXPECT_EQ(sceneOptions().nurbs, 1);
    EXPECT_EQ(sceneOptions().current_time, 0.f) << "NURBS toggles go back to the start";

    // A thread count of zero is ignored, and the three threads set before stay in effect.
    post(RT_use_threads, [](vyrRT_event &e) { e.set(ev::kThreadCount, int32_t(0)); });
    apply();
    EXPECT_EQ(sceneOptions().threads, 3);
}

TEST_F(Objects, AnimationEditsWriteBack)
{
    loadCube();
    auto *animation = new vyrAnimation;
    animation->name = vyr_string_dup("Spin");
    *static_cast<float *>(animation->parameters.set("speed", VYR_TYPE_FLOAT)->slot) = 1.f;
    vyr_scene_add_animation(m_api->scene_get(), animation);

    EXPECT_EQ(m_api->animation_edit_get(nullptr), nullptr);
    vyrAnimation_edit *edit = m_api->animation_edit_get(animation);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->parms.size(), 1u);
    const float faster = 4.f;
    std::memcpy(edit->parms[0].value, &faster, sizeof faster);
    ASSERT_TRUE(m_api->animation_edit_set(edit));
    // The edit is freed while its event is still queued, so the value must have been copied when
    // it was set. The animation's slot then changes from 1 to 4 in apply().
    m_api->animation_edit_free(edit);
    apply();
    EXPECT_EQ(*static_cast<float *>(animation->parameters.find("speed")->slot), 4.f);
}

// Undo applies an older edit again after a newer one: each application hands
// the animation copies of the edit's arrays and texts and frees what it held.
TEST_F(Objects, AnimationEditArraysCanBeAppliedAgainAndFreeWhatTheyReplace)
{
    loadCube();
    auto *animation = new vyrAnimation;
    animation->name = vyr_string_dup("Take");
    // Slots hold a small record of pointer and count as raw bytes. The block is allocated with the
    // library's allocator because the slot's owner releases it later.
    auto setArray = [](void *slot, std::vector<float> values) {
        vyrArray_value a{vyr_malloc(values.size() * sizeof(float)), uint32_t(values.size())};
        std::memcpy(a.data, values.data(), values.size() * sizeof(float));
        std::memcpy(slot, &a, sizeof a);
    };
    auto setTexts = [](void *slot, std::vector<const char *> values) {
        vyrArray_value a{vyr_malloc(values.size() * sizeof(char *)), uint32_t(values.size())};
        for (size_t i = 0; i < values.size(); ++i)
            static_cast<char **>(a.data)[i] = vyr_string_dup(values[i]);
        std::memcpy(slot, &a, sizeof a);
    };
    setArray(animation->parameters.set("times", VYR_EDIT_ARRAY_FLOAT)->slot, {0.f});
    setTexts(animation->parameters.set("names", VYR_EDIT_ARRAY_STRING)->slot, {"start"});
    vyr_scene_add_animation(m_api->scene_get(), animation);

    auto editWith = [&](std::vector<float> times, std::vector<const char *> names) {
        vyrAnimation_edit *edit = m_api->animation_edit_get(animation);
        EXPECT_NE(edit, nullptr);
        for (vyrShader_edit_parm &p : edit->parms) {
            // The edit arrives with blocks of its own. They are released before new ones are
            // written over them, or the old pointers would be lost.
            vyr_value_release(p.type, p.value);
            if (p.type == VYR_EDIT_ARRAY_FLOAT)
                setArray(p.value, times);
            else
                setTexts(p.value, names);
        }
        return edit;
    };
    auto expectAnimation = [&](std::vector<float> times, std::vector<std::string> names) {
        vyrArray_value a, t;
        std::memcpy(&a, animation->parameters.find("times")->slot, sizeof a);
        std::memcpy(&t, animation->parameters.find("names")->slot, sizeof t);
        ASSERT_EQ(a.count, times.size());
        EXPECT_EQ(std::vector<float>(static_cast<float *>(a.data), static_cast<float *>(a.data) + a.count), times);
        ASSERT_EQ(t.count, names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(static_cast<char **>(t.data)[i], names[i]) << i;
    };
    vyrAnimation_edit *older = editWith({1.f, 2.f}, {"a", "b"});
    vyrAnimation_edit *newer = editWith({3.f, 4.f, 5.f}, {"c"});
    vyrAnimation_edit *copy = older->clone(true);

    // Four applications end with the clone of the older edit, so the animation should show {1, 2}
    // and {a, b}. The older edit is queued twice and freed before the queue is handled, so the
    // events cannot depend on it.
    for (vyrAnimation_edit *edit : {older, newer, older, copy})
        ASSERT_TRUE(m_api->animation_edit_set(edit));
    m_api->animation_edit_free(older);
    apply();
    expectAnimation({1.f, 2.f}, {"a", "b"});
    for (const vyrShader_edit_parm &p : copy->parms) {
        vyrArray_value held;
        std::memcpy(&held, animation->parameters.find(p.name)->slot, sizeof held);
        // If the animation had taken over the edit's block instead of a copy, the two addresses
        // would be equal and the block would be freed twice.
        EXPECT_NE(held.data, p.block()) << p.name;
    }
    // The animation's blocks are its own: freeing every edit leaves them.
    ASSERT_TRUE(m_api->animation_edit_set(newer));
    m_api->animation_edit_free(newer);
    m_api->animation_edit_free(copy);
    apply();
    expectAnimation({3.f, 4.f, 5.f}, {"c"});
}

// A pick cannot wait for the sampler: with no world published, or with one
// the scene has moved on from, it traces the scene as it is.
TEST_F(Objects, PickBeforeTheSamplerCatchesUp)
{
    loadCube();
    vyrScene *scene = m_api->scene_get();
    // Takes the published world away, so the pick has to build one for itself. It must keep that
    // private, which the check for null after the pick confirms.
    vyr_scene_set_trace_world(scene, nullptr);
    vyrRT_pick pick;
    ASSERT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, 0)) << "no world published";
    EXPECT_EQ(pick.object_id, kCube);
    EXPECT_EQ(vyr_scene_trace_world(scene), nullptr) << "the pick's own world is not published";

    begin(16);
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(freshFrame(frame));
    m_api->render_stop();
    // A world with the cube, left published as a paused sampler leaves it.
    vyr_scene_set_trace_world(scene, vyr_scene_trace_world_fresh(scene));
    // No sampler is running any more, so nothing renews the published world after the cube is
    // hidden. A pick that used it unchecked would still hit the cube instead of the ground.
    ASSERT_TRUE(m_api->object_hide(kCube));
    apply();
    ASSERT_TRUE(m_api->pick(kCentreX, kCentreY, &pick, 0)) << "the published world still has the cube";
    EXPECT_EQ(pick.object_id, kGround);
}

TEST_F(Objects, BoundsFollowEveryGroupAbove)
{
    loadText(kSceneHeader + R"(group "Outer" {
  id 30
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1)
  group "Inner" {
    id 31
    transform matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1)
    object "Tri" visible {
      id 21
      mesh {
        positions 3 ( 0 0 0  1 0 0  0 2 0 )
        triangles 1 ( 0 1 2 )
      }
    }
    object "Copy" visible {
      id 22
      geometry 21
      transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1)
    }
  }
}
)");
    // Own shift 4, doubled by Inner, then 10 along by Outer.
    vyrVector low, high, centre;
    // The triangle's x range 0 to 1 becomes 4 to 5, then 8 to 10, then 18 to 20. In y only the
    // doubling counts, so 2 becomes 4.
    ASSERT_TRUE(m_api->object_bounds_get(22, &low, &high));
    EXPECT_DOUBLE_EQ(low.x, 18.0);
    EXPECT_DOUBLE_EQ(high.x, 20.0);
    EXPECT_DOUBLE_EQ(high.y, 4.0);
    ASSERT_TRUE(m_api->object_center_get(22, &centre));
    EXPECT_DOUBLE_EQ(centre.x, 19.0);

    vyrMatrix lifted;
    lifted.translate(0, 0, 5);
    ASSERT_TRUE(m_api->group_item_transform(30, lifted, 2));
    apply();
    ASSERT_TRUE(m_api->object_center_get(22, &centre));
    EXPECT_DOUBLE_EQ(centre.x, 19.0);
    EXPECT_DOUBLE_EQ(centre.y, 2.0);
    EXPECT_DOUBLE_EQ(centre.z, 5.0) << "the moved group carries its contents";
}

} // namespace
