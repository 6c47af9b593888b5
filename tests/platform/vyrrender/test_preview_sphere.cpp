/*
 * Exercises the preview support around a scene: the unit sphere mesh, pushing one object over a
 * scene and popping it again, temporary material clones, and clearing a scene in part or whole.
 * The scenes are built by hand or parsed, and the tests then look at what lookups by id and name,
 * the converted path-tracer description and the trace-world records give back. The tests free the
 * spheres from vyr_get_sphere themselves, but not the objects and materials they add to a scene.
 */
#include <gtest/gtest.h>

#include "vyrrender/render/vyrpreviewcalls.h"
#include "vyrrender/render/vyrpreviewsphere.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

struct SceneFree {
    void operator()(vyrScene *scene) const { vyr_scene_delete(scene); }
};
using ScenePtr = std::unique_ptr<vyrScene, SceneFree>;

// A custom deleter replaces the delete expression, so it must run the destructor itself before it
// hands the memory to vyr_free.
struct SphereFree {
    void operator()(vyrPreview_sphere *sphere) const
    {
        sphere->~vyrPreview_sphere();
        vyr_free(sphere);
    }
};
using SpherePtr = std::unique_ptr<vyrPreview_sphere, SphereFree>;

TEST(PreviewSphere, PreparedSphereIsAClosedUnitMesh)
{
    ScenePtr scene(vyr_scene_new());
    SpherePtr sphere(vyr_get_sphere(scene.get()));
    ASSERT_TRUE(sphere);
    vyrTrimesh mesh;
    EXPECT_FALSE(sphere->get_mesh(&mesh)) << "no mesh before it is prepared";
    sphere->prepare(nullptr);
    ASSERT_TRUE(sphere->get_mesh(&mesh));
    // Two triangles for each cell of the band and segment grid, with none dropped at the poles.
    EXPECT_EQ(mesh.triangle_count, uint32_t(2 * vyrPreview_sphere::kBands * vyrPreview_sphere::kSegments));
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        const float *p = mesh.positions + 3 * i;
        // The squared length is compared with 1, which needs no root; 1e-5 on the square is about
        // 5e-6 on the radius.
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.f, 1e-5f);
    }
    for (uint32_t i = 0; i < 3 * mesh.triangle_count; ++i)
        ASSERT_LT(mesh.indices[i], mesh.vertex_count);
    EXPECT_EQ(vyr_get_sphere(nullptr), nullptr);
}

TEST(PreviewSphere, PushedObjectIsTheOnlyOneConverted)
{
    ScenePtr scene(vyr_scene_new());
    // A scene object that the push must hide.
    auto *item = new vyrGroup_item;
    auto *other = new vyrPreview_sphere;
    other->prepare(nullptr);
    item->ref = other;
    vyr_scene_add_object(scene.get(), other);
    vyr_group_add_item(scene.get(), scene->root, item);
    // One instance before the push shows that the scene's own object converts, so its absence
    // below is the push's doing.
    EXPECT_EQ(vyr_scene_to_pt(scene.get(), 8, 8).instances.size(), 1u);

    SpherePtr sphere(vyr_get_sphere(scene.get()));
    sphere->prepare(nullptr);
    EXPECT_EQ(vyr_pushed_group(scene.get()), nullptr);
    vyr_push_scene(scene.get(), sphere.get());
    // A null push must neither replace the sphere nor stack on it: the pushed group still holds
    // the sphere as its one item.
    vyr_push_scene(scene.get(), nullptr);
    const vyrGroup *pushed = vyr_pushed_group(scene.get());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->first_item->ref, sphere.get());
    EXPECT_EQ(pushed->first_item->next, nullptr);
    vyrTrace_world records;
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.get(), 8, 8, &records);
    ASSERT_EQ(desc.instances.size(), 1u);
    EXPECT_EQ(records.objects.front(), sphere.get());

    // One pop is enough although push was called twice, as the null push added nothing. The second
    // pop, with nothing pushed, must leave the scene as it was.
    vyr_pop_scene(scene.get());
    EXPECT_EQ(vyr_pushed_group(scene.get()), nullptr);
    vyr_pop_scene(scene.get());
    vyrTrace_world after;
    vyr_scene_to_pt(scene.get(), 8, 8, &after);
    ASSERT_EQ(after.objects.size(), 1u);
    EXPECT_EQ(after.objects.front(), other);
}

TEST(PreviewCalls, TemporaryCloneAndActiveMaterial)
{
    ScenePtr scene(vyr_scene_new());
    auto *used = new vyrMaterial;
    used->name = vyr_string_dup("Used");
    auto *unused = new vyrMaterial;
    // The same name on purpose, so that the lookup by name has two candidates to choose from.
    unused->name = vyr_string_dup("Used");
    vyr_scene_add_material(scene.get(), used);
    vyr_scene_add_material(scene.get(), unused);
    auto *object = new vyrPreview_sphere;
    object->material = used;
    auto *item = new vyrGroup_item;
    item->ref = object;
    vyr_scene_add_object(scene.get(), object);
    vyr_group_add_item(scene.get(), scene->root, item);

    // A material counts as active through an object placed in the scene; being registered is not
    // enough.
    EXPECT_TRUE(vyr_material_active(scene.get(), used));
    EXPECT_FALSE(vyr_material_active(scene.get(), unused));
    EXPECT_EQ(vyr_extra_material_find(scene.get(), "Used"), used) << "the lowest id wins";
    EXPECT_EQ(vyr_extra_material_find(scene.get(), "None"), nullptr);

    vyrMaterial *clone = vyr_material_clone_temporary(scene.get(), used);
    ASSERT_NE(clone, nullptr);
    // A different pointer with equal text: the clone has its own copy of the name, while its
    // shader is the original's. Its id finds nothing in the scene, so the caller has to free it.
    EXPECT_NE(clone->name, used->name);
    EXPECT_STREQ(clone->name, "Used");
    EXPECT_EQ(clone->shader, used->shader);
    EXPECT_EQ(vyr_material_get(scene.get(), clone->id), nullptr);
    vyr_material_temporary_free(clone);
    EXPECT_EQ(vyr_material_clone_temporary(scene.get(), nullptr), nullptr);
}

} // namespace

#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "support/testsupport.h"

namespace {

TEST(SceneClear, LeavesAnEmptySceneThatParsesAgain)
{
    vyrScene *scene = vyr_scene_new();
    const std::string ball = testsupport::fixturePath("scenes/preview_ball.qsn");
    std::string error;
    // The last argument is a set of bits: 1 clears the hierarchy, 2 the materials, 3 both.
    EXPECT_FALSE(vyr_clear_scene(scene, 2)) << "materials alone would leave objects dangling";
    EXPECT_FALSE(vyr_clear_scene(nullptr, 3));
    // The second round parses the same file with the same ids, which works only if the clear gave
    // up the ids and names of the first.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(vyr_scene_parse_file(scene, ball.c_str(), error)) << error;
        ASSERT_TRUE(vyr_camera_use(scene, "view_ball"));
        ASSERT_NE(vyr_object_from_id(scene, 11), nullptr);
        ASSERT_NE(vyr_material_get(scene, 0), nullptr) << "ids start afresh";
        EXPECT_TRUE(vyr_clear_scene(scene, 3));
        EXPECT_EQ(scene->root->first_item, nullptr);
        EXPECT_EQ(vyr_object_from_id(scene, 11), nullptr);
        EXPECT_EQ(vyr_material_get(scene, 0), nullptr);
        EXPECT_EQ(vyr_extra_material_find(scene, "Material"), nullptr);
        EXPECT_TRUE(vyr_camera_list(scene).empty());
        EXPECT_EQ(vyr_camera_get(scene), nullptr);
        EXPECT_STREQ(scene->root->name, "root");
    }
    vyr_scene_delete(scene);
}

// A camera nested in a group, an installer item on an object and one on the
// camera, a placement: the hierarchy goes, the view and the materials stay.
const char *const kNestedScene = R"(shader "rtrt_surface" 1 {
  roughness 0.5
}
material "Paint" {
  slot 0 @1
  id 0
}
group "Product" {
  id 10
  object "Box" visible {
    id 11
    mesh {
      positions 3 (
        0 0 0
        1 0 0
        0 1 0
      )
      triangles 1 (
        0 1 2
      )
    }
    material_ref 0
    item "spin" "Spin" {
    }
  }
  placement "Spot" {
  }
  camera "Inner" {
    position vec(0, 0, 5)
    "id" 13
    item "lens_fx" "Fx" {
    }
  }
}
)";

TEST(SceneClear, HierarchyAloneKeepsMaterialsAndCameras)
{
    vyrScene *scene = vyr_scene_new();
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, kNestedScene, error)) << error;
    ASSERT_TRUE(vyr_camera_use(scene, "Inner"));
    vyrMaterial *paint = vyr_material_get(scene, 0);
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(vyr_object_from_id(scene, 11), nullptr);
    // The records of a published trace world point at scene objects, so the clear below has to
    // withdraw it.
    vyr_scene_set_trace_world(scene, vyr_scene_trace_world_fresh(scene));
    ASSERT_NE(vyr_scene_trace_world(scene), nullptr);

    EXPECT_TRUE(vyr_clear_scene(scene, 1));
    EXPECT_EQ(vyr_scene_trace_world(scene), nullptr);
    EXPECT_EQ(vyr_object_from_id(scene, 11), nullptr);
    EXPECT_EQ(vyr_group_item_from_id(scene, 10), nullptr);
    EXPECT_EQ(vyr_material_get(scene, 0), paint);
    ASSERT_NE(paint->shader, nullptr);
    vyrCamera *camera = vyr_camera_get(scene);
    ASSERT_NE(camera, nullptr) << "the current camera stays";
    ASSERT_NE(camera->first_item, nullptr);
    // The camera sat inside the group that went; its item now hangs directly under the root, alone
    // and still with id 13.
    vyrGroup_item *item = scene->root->first_item;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, VYR_ITEM_CAMERA);
    EXPECT_EQ(item->ref, camera);
    EXPECT_EQ(item->parent, scene->root);
    EXPECT_EQ(item->next, nullptr);
    EXPECT_EQ(vyr_group_item_from_id(scene, 13), item);

    // The cleared ids are free again and the kept ones stay taken.
    ASSERT_TRUE(vyr_scene_parse_text(scene, kNestedScene, error)) << error;
    EXPECT_NE(vyr_object_from_id(scene, 11), nullptr);
    EXPECT_EQ(vyr_material_get(scene, 0), paint);
    // The kept camera and the newly parsed one, 1 + 1, although both are named "Inner".
    EXPECT_EQ(vyr_camera_list(scene).size(), 2u);
    vyr_scene_delete(scene);
}

} // namespace
