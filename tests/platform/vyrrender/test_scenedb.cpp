/*
 * Checks how a scene hands out ids, what it owns and how it answers null arguments. Materials and
 * objects are allocated by the tests and added to a scene, which from then on deletes them. The
 * last test covers calls that go through a shader's info function and the options held inside the
 * scene.
 */
#include <gtest/gtest.h>

#include <set>

#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Adds one to a counter outside the object when destroyed, so deletions can be counted after the
// scene is gone. The counter has to outlive the scene.
struct CountedObject : vyrObject {
    explicit CountedObject(int *deleted) : m_deleted(deleted) {}
    ~CountedObject() override { ++*m_deleted; }
    int *m_deleted;
};

vyrMaterial *newMaterial(uint32_t id)
{
    auto *material = new vyrMaterial;
    material->id = id;
    return material;
}

TEST(SceneDb, IdsAreUniqueAndKeptWhenFree)
{
    vyrScene *scene = vyr_scene_new();
    ASSERT_NE(scene->root, nullptr);
    vyrMaterial *own = newMaterial(5);
    vyrMaterial *clash = newMaterial(5);
    EXPECT_EQ(vyr_scene_add_material(scene, own), 5u);
    const uint32_t moved = vyr_scene_add_material(scene, clash);
    // Id 5 is taken, so the newcomer gets another one, which is also written back into its id
    // field.
    EXPECT_NE(moved, 5u);
    EXPECT_EQ(clash->id, moved);
    EXPECT_EQ(vyr_scene_add_material(scene, own), 5u) << "adding twice keeps the id";

    std::set<uint32_t> ids{5u, moved};
    for (int i = 0; i < 10; ++i) {
        // 0xFFFFFFFF stands for "no id yet": each such material gets a fresh id, and the set would
        // show a repeat.
        const uint32_t id = vyr_scene_add_material(scene, newMaterial(0xFFFFFFFFu));
        EXPECT_NE(id, 0xFFFFFFFFu);
        EXPECT_TRUE(ids.insert(id).second) << id;
    }
    for (uint32_t id : ids)
        EXPECT_EQ(vyr_material_get(scene, id)->id, id);
    EXPECT_EQ(vyr_material_get(scene, 999), nullptr);
    // The same value is the answer when there is nothing to add.
    EXPECT_EQ(vyr_scene_add_material(scene, nullptr), 0xFFFFFFFFu);
    vyr_scene_delete(scene);
}

TEST(SceneDb, ObjectsImagesAndOwnership)
{
    int deleted = 0;
    vyrScene *scene = vyr_scene_new();
    auto *a = new CountedObject(&deleted);
    a->name = vyr_string_dup("a");
    auto *b = new CountedObject(&deleted);
    b->id = 0; // the id of a is 0 as well once a is added first
    const uint32_t idA = vyr_scene_add_object(scene, a);
    const uint32_t idB = vyr_scene_add_object(scene, b);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(vyr_object_from_id(scene, idA), a);
    EXPECT_EQ(vyr_object_from_id(scene, idB), b);
    EXPECT_EQ(vyr_scene_add_material(scene, newMaterial(idA)), idA) << "kinds have their own ids";

    auto *image = new vyrImage;
    image->name = vyr_string_dup("wood.jpg");
    vyr_scene_add_image(scene, image);
    // Adding an image again, or adding null, leaves the list at one entry.
    vyr_scene_add_image(scene, image);
    vyr_scene_add_image(scene, nullptr);
    ASSERT_EQ(vyr_image_list(scene).size(), 1u);
    EXPECT_EQ(vyr_image_list(scene)[0], image);

    // A small hierarchy below the root goes with the scene.
    auto *group = new vyrGroup;
    group->name = vyr_string_dup("g");
    auto *groupItem = new vyrGroup_item;
    groupItem->kind = VYR_ITEM_GROUP;
    groupItem->ref = group;
    auto *objectItem = new vyrGroup_item;
    // Object a can now be reached both from the scene's object list and from the hierarchy, which
    // would delete it twice if items owned what they refer to.
    objectItem->ref = a;
    group->first_item = objectItem;
    scene->root->first_item = groupItem;

    vyr_scene_delete(scene);
    EXPECT_EQ(deleted, 2) << "each object once, not again through its item";

    EXPECT_TRUE(vyr_image_list(nullptr).empty());
    EXPECT_EQ(vyr_object_from_id(nullptr, 0), nullptr);
    EXPECT_EQ(vyr_scene_options(nullptr), nullptr);
}

// Returns a different number from the one it stores, so the test can tell the result from the
// data: request 8200 stores 8200 and gives 8201.
int64_t answer(vyrRay *, vyrShader *, int request, void *data)
{
    *static_cast<int *>(data) = request;
    return request + 1;
}

TEST(SceneDb, InfoShaderAndOptions)
{
    vyrShader shader;
    int seen = 0;
    // Without an info function the call gives 0.
    EXPECT_EQ(vyr_call_info_shader(nullptr, &shader, 8200, &seen), 0);
    shader.info = answer;
    EXPECT_EQ(vyr_call_info_shader(nullptr, &shader, 8200, &seen), 8201);
    EXPECT_EQ(seen, 8200);
    EXPECT_EQ(vyr_call_info_shader(nullptr, nullptr, 1, &seen), 0);

    vyrScene *scene = vyr_scene_new();
    // The pointer leads into the scene itself, so the change shows up in scene->options.
    vyr_scene_options(scene)->meter_scale = 0.01f;
    EXPECT_FLOAT_EQ(scene->options.meter_scale, 0.01f);
    vyr_scene_delete(scene);
}

} // namespace
