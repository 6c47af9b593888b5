/*
 * Checks queries and small operations on a scene: finding a material's sibling, asking a shader
 * for a flag, printing image reference counts, clearing group flags and fetching an object's mesh.
 * Tests that need a scene build a small one, add items through the scene functions and use the
 * returned ids for lookups. The group test links its groups and items by hand, without a scene.
 * Null arguments, unknown ids and items that do not match are tried beside the normal cases.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rtapi/geometry/vyrscenequery.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Lets unique_ptr end a scene with vyr_scene_delete instead of a plain delete, also when an
// assertion leaves the test early.
struct SceneDeleter {
    void operator()(vyrScene *s) const { vyr_scene_delete(s); }
};
using ScenePtr = std::unique_ptr<vyrScene, SceneDeleter>;

// Allocated with new and handed to a scene by the tests, which do not delete it themselves.
vyrMaterial *material(vyrShader *shader, uint64_t key, uint32_t flags = 0)
{
    auto *m = new vyrMaterial;
    m->shader = shader;
    m->group_key = key;
    m->flags = flags;
    return m;
}

TEST(MaterialSibling, FindsTheMatchingRelatedMaterial)
{
    ScenePtr scene(vyr_scene_new());
    vyrShader shader, other;
    vyrMaterial *wrongShader = material(&other, 5);
    vyrMaterial *wrongKey = material(&shader, 6);
    vyrMaterial *match = material(&shader, 5);
    // Has the same shader and key as match; the flag is what sends the search to its related list.
    vyrMaterial *sub = material(&shader, 5, VYR_MATERIAL_SUB);
    const uint32_t ws = vyr_scene_add_material(scene.get(), wrongShader);
    const uint32_t wk = vyr_scene_add_material(scene.get(), wrongKey);
    const uint32_t ma = vyr_scene_add_material(scene.get(), match);
    vyr_scene_add_material(scene.get(), sub);
    // The list is ordered so that each wrong entry comes before the match: 4711 is no material of
    // this scene, ws has the key but another shader, wk has the shader but key 6. Only ma agrees
    // in both.
    sub->related = new std::vector<uint32_t>{4711, ws, wk, ma};

    EXPECT_EQ(vyr_material_sibling_find(scene.get(), sub), match);
    // Without the sub flag a material is its own answer.
    EXPECT_EQ(vyr_material_sibling_find(scene.get(), match), match);
    EXPECT_EQ(vyr_material_sibling_find(scene.get(), nullptr), nullptr);

    sub->related->assign({ws, wk});
    EXPECT_EQ(vyr_material_sibling_find(scene.get(), sub), nullptr);
    // The test allocated this list, so it frees it, and clears the pointer to try a sub material
    // with no list at all.
    delete sub->related;
    sub->related = nullptr;
    EXPECT_EQ(vyr_material_sibling_find(scene.get(), sub), nullptr);
}

TEST(ShaderFlagTest, AsksRequest4102)
{
    vyrShader shader;
    // Answers 1 only for request 4102 with null data, so a call with any other arguments makes the
    // test fail.
    shader.info = [](vyrRay *, vyrShader *, int request, void *data) -> int64_t {
        return request == 4102 && data == nullptr ? 1 : 0;
    };
    vyrShader silent;
    // No shader at all counts as true, but a shader without an info function counts as false.
    EXPECT_TRUE(vyr_shader_flag_test(nullptr, nullptr));
    EXPECT_TRUE(vyr_shader_flag_test(nullptr, &shader));
    EXPECT_FALSE(vyr_shader_flag_test(nullptr, &silent));
}

TEST(ImageReferenceCounts, OneNotePerImage)
{
    ScenePtr scene(vyr_scene_new());
    char a[] = "wood.png", b[] = "steel.hdr";
    auto *i1 = new vyrImage;
    i1->name = vyr_string_dup(a);
    i1->ref_count = 2;
    auto *i2 = new vyrImage;
    i2->name = vyr_string_dup(b);
    i2->ref_count = 0;
    vyr_scene_add_image(scene.get(), i1);
    vyr_scene_add_image(scene.get(), i2);

    // The verbosity outlasts this test, so the old value is saved and put back.
    const int16_t verbosity = vyr_get_verbosity();
    vyr_set_verbosity(0);
    testsupport::MessageCapture capture;
    vyr_image_reference_counts_print(scene.get());
    vyr_set_verbosity(verbosity);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"'wood.png': reference count = 2\n",
                                                         "'steel.hdr': reference count = 0\n"}));
    EXPECT_EQ(capture.count(VYR_MSG_VNOTE), 2);
}

TEST(GroupFlags, ClearedThroughTheSubtree)
{
    vyrGroup root, child, grandchild;
    vyrGroup_item childItem, grandchildItem, objectItem;
    root.flags = 0x30001;
    child.flags = 0x10003;
    grandchild.flags = 0x10000;
    childItem.kind = VYR_ITEM_GROUP;
    childItem.ref = &child;
    // An object item stands before the group item, so the walk has to step over it and still reach
    // the child.
    objectItem.kind = VYR_ITEM_OBJECT;
    root.first_item = &objectItem;
    objectItem.next = &childItem;
    grandchildItem.kind = VYR_ITEM_GROUP;
    grandchildItem.ref = &grandchild;
    child.first_item = &grandchildItem;

    // Only the bits in the mask go: 0x30001 becomes 0x20000, 0x10003 becomes 0x2 and 0x10000
    // becomes 0.
    vyr_group_flags_clear(&root, 0x10001);
    EXPECT_EQ(root.flags, 0x20000u);
    EXPECT_EQ(child.flags, 0x2u);
    EXPECT_EQ(grandchild.flags, 0u);
    // Passes if the call returns: a null group must be accepted.
    vyr_group_flags_clear(nullptr, 1);
}

// Describes one triangle. The pointers it gives out lead to its own arrays, so a filled vyrTrimesh
// must not be used after this object is gone.
struct Mesh : vyrMesh_interface {
    float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    uint32_t indices[3] = {0, 1, 2};
    bool get_mesh(vyrTrimesh *mesh) override
    {
        mesh->positions = positions;
        mesh->indices = indices;
        mesh->vertex_count = 3;
        mesh->triangle_count = 1;
        return true;
    }
};

// Offers its mesh for request 2 and nothing for other requests; a plain vyrObject serves as the
// counterpart without a mesh.
struct MeshObject : vyrObject {
    Mesh mesh;
    void *query_interface(int request) override { return request == 2 ? &mesh : nullptr; }
};

TEST(ObjectQuery, FillsTheMeshThroughTheInterface)
{
    ScenePtr scene(vyr_scene_new());
    auto *withMesh = new MeshObject;
    const uint32_t id = vyr_scene_add_object(scene.get(), withMesh);
    const uint32_t plain = vyr_scene_add_object(scene.get(), new vyrObject);

    vyrTrimesh mesh;
    EXPECT_TRUE(vyr_object_query(id, scene.get(), &mesh));
    EXPECT_EQ(mesh.triangle_count, 1u);
    // The same address is expected, so the vertices are not copied.
    EXPECT_EQ(mesh.positions, withMesh->mesh.positions);

    vyrTrimesh untouched;
    EXPECT_FALSE(vyr_object_query(plain, scene.get(), &untouched));
    EXPECT_FALSE(vyr_object_query(0xFFFFFFFFu, scene.get(), &untouched));
    // The sum is larger than either id handed out, so it names no object in this scene.
    EXPECT_FALSE(vyr_object_query(id + plain + 100, scene.get(), &untouched));
    EXPECT_EQ(untouched.positions, nullptr);
}

} // namespace
