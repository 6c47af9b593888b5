/*
 * Parses one small scene text for each test and then reads or changes it through object info
 * calls, transforms and group moves. The fixture makes the scene, fills it in SetUp and deletes it
 * in TearDown, so no change reaches the next test. Objects and groups are found by the ids in the
 * text. The last test converts the scene for rendering and counts the instances that are left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/testsupport.h"
#include "vyrrender/scene/vyrgroupmove.h"
#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/scene/vyrobjectinfo.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"

namespace {

// A triangle (id 21), an instance of it moved by 4 along x (id 22), both in
// group "A" (id 20), and an empty group "B" (id 30).
const char *const kScene = R"(
group "A" {
  id 20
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
group "B" {
  id 30
}
)";

class ObjectInfo : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes gtest skip the test body, so no test goes looking for ids in
        // a scene that was not parsed; TearDown still runs.
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(scene, kScene, error)) << error;
    }
    void TearDown() override { vyr_scene_delete(scene); }

    vyrObject *object(uint32_t id) { return vyr_object_from_id(scene, id); }
    vyrGroup_item *item(uint32_t id) { return vyr_group_item_from_id(scene, id); }
    // The cast is unchecked and the item is dereferenced, so the id has to exist and belong to a
    // group, 20 or 30 in this scene.
    vyrGroup *group(uint32_t id) { return static_cast<vyrGroup *>(item(id)->ref); }

    vyrScene *scene = vyr_scene_new();
};

TEST_F(ObjectInfo, MeshReadAndReplace)
{
    vyrObject *tri = object(21);
    ASSERT_TRUE(vyr_object_is_trimesh(tri));
    EXPECT_FALSE(vyr_object_is_trimesh(object(22)));
    vyrTrimesh mesh;
    ASSERT_EQ(tri->object_info(nullptr, VYR_OBJECT_INFO_MESH_GET, &mesh), 1);
    EXPECT_EQ(mesh.vertex_count, 3u);
    EXPECT_EQ(mesh.triangle_count, 1u);
    // Float 7 is the y of the third vertex, 2 * 3 + 1, which the scene text gives as 2.
    EXPECT_EQ(mesh.positions[7], 2.f);
    EXPECT_EQ(object(22)->object_info(nullptr, VYR_OBJECT_INFO_MESH_GET, &mesh), 0) << "instances have no mesh";

    // Handing back a view of the object's own arrays keeps the mesh intact.
    ASSERT_EQ(tri->object_info(nullptr, VYR_OBJECT_INFO_MESH_SET, &mesh), 1);
    vyrTrimesh again;
    tri->object_info(nullptr, VYR_OBJECT_INFO_MESH_GET, &again);
    EXPECT_EQ(again.vertex_count, 3u);
    EXPECT_EQ(again.positions[7], 2.f);

    const float quad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Two triangles over four corners, sharing the edge from 0 to 2. Both counts differ from the
    // old mesh, so the replacement has to take over the new sizes too.
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    vyrTrimesh bigger;
    bigger.positions = quad;
    bigger.vertex_count = 4;
    bigger.indices = indices;
    bigger.triangle_count = 2;
    ASSERT_EQ(tri->object_info(nullptr, VYR_OBJECT_INFO_MESH_SET, &bigger), 1);
    tri->object_info(nullptr, VYR_OBJECT_INFO_MESH_GET, &again);
    EXPECT_EQ(again.triangle_count, 2u);
}

TEST_F(ObjectInfo, MalformedMeshesAreRefused)
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Three vertices allow the indices 0 to 2, so 3 is one past the end.
    const uint32_t outside[] = {0, 1, 3};
    vyrTrimesh badIndex;
    badIndex.positions = positions;
    badIndex.vertex_count = 3;
    badIndex.indices = outside;
    badIndex.triangle_count = 1;
    // Claims three vertices but is given no positions.
    vyrTrimesh missingArray;
    missingArray.vertex_count = 3;
    vyrTrimesh *const refused[] = {&badIndex, &missingArray, nullptr};
    for (vyrTrimesh *mesh : refused)
        EXPECT_EQ(object(21)->object_info(nullptr, VYR_OBJECT_INFO_MESH_SET, mesh), 0);
    // A refusal must leave the parsed mesh alone: the third vertex still has y 2, while badIndex
    // would have brought 1.
    vyrTrimesh kept;
    object(21)->object_info(nullptr, VYR_OBJECT_INFO_MESH_GET, &kept);
    EXPECT_EQ(kept.positions[7], 2.f);
}

TEST_F(ObjectInfo, RoundedEdgesAreKeptPerObject)
{
    float values[2] = {0.25f, 3.f};
    EXPECT_EQ(object(22)->object_info(nullptr, VYR_OBJECT_INFO_ROUNDED_EDGES_SET, values), 1);
    // Starts at -1, which was not stored, so a getter that reports success without writing is
    // noticed.
    float read[2] = {-1.f, -1.f};
    ASSERT_EQ(object(22)->object_info(nullptr, VYR_OBJECT_INFO_ROUNDED_EDGES_GET, read), 1);
    EXPECT_EQ(read[0], 0.25f);
    EXPECT_EQ(read[1], 3.f);
    // Object 21 was given no values. The array still holds 0.25 from object 22, so reading 0 shows
    // that it was overwritten and that the objects do not share the setting.
    object(21)->object_info(nullptr, VYR_OBJECT_INFO_ROUNDED_EDGES_GET, read);
    EXPECT_EQ(read[0], 0.f);
    EXPECT_EQ(object(21)->object_info(nullptr, 9999, read), 0);
}

TEST_F(ObjectInfo, BoundsFollowTheOwnPlacement)
{
    vyrVector low, high;
    ASSERT_TRUE(object(22)->bounding_box(low, high));
    // The triangle spans x 0 to 1 and y 0 to 2; the copy's shift of 4 makes x 4 to 5 and leaves y
    // as it was.
    EXPECT_EQ(low.x, 4.0);
    EXPECT_EQ(high.x, 5.0);
    EXPECT_EQ(high.y, 2.0);

    vyrMatrix moved;
    moved.translate(0, 10, 0);
    // The new matrix replaces the old one instead of adding to it: x falls back to 0 and y starts
    // at 10.
    object(22)->set_local_transform(moved);
    ASSERT_TRUE(object(22)->bounding_box(low, high));
    EXPECT_EQ(low.x, 0.0);
    EXPECT_EQ(low.y, 10.0);

    vyrMatrix scaled;
    scaled.scale(2.0);
    object(21)->set_transform(scaled);
    // The stored inverse has to follow the new transform, so a scale of 2 gives 0.5.
    EXPECT_EQ(object(21)->transform->world_to_object.m[0], 0.5);
}

TEST_F(ObjectInfo, GroupItemMoveKeepsTheHierarchySound)
{
    // The last argument of a move names the item to go behind; null puts the moved item first.
    vyrGroup_item *tri = item(21), *copy = item(22);
    // Behind the copy, then first again.
    ASSERT_TRUE(vyr_group_item_move(scene, tri, group(20), copy));
    EXPECT_EQ(group(20)->first_item, copy);
    EXPECT_EQ(copy->next, tri);
    EXPECT_EQ(tri->next, nullptr);
    ASSERT_TRUE(vyr_group_item_move(scene, tri, group(20), nullptr));
    EXPECT_EQ(group(20)->first_item, tri);

    // Three links must change together: the parent of the item, the parent of its object, and the
    // next pointer of tri, which led to copy until now.
    ASSERT_TRUE(vyr_group_item_move(scene, copy, group(30), nullptr));
    EXPECT_EQ(copy->parent, group(30));
    EXPECT_EQ(object(22)->parent, group(30));
    EXPECT_EQ(tri->next, nullptr);

    // Group 30 now lies in group 20, so the reverse move that follows would close a loop and has
    // to be refused.
    ASSERT_TRUE(vyr_group_item_move(scene, item(30), group(20), nullptr));
    EXPECT_FALSE(vyr_group_item_move(scene, item(20), group(30), nullptr)) << "a group below itself";
    EXPECT_FALSE(vyr_group_item_move(scene, tri, group(30), tri));
    // By now copy belongs to group 30, so it cannot be the predecessor of anything in group 20.
    EXPECT_FALSE(vyr_group_item_move(scene, tri, group(20), copy)) << "previous is not in that group";
    EXPECT_EQ(group(30)->parent, group(20));
}

TEST_F(ObjectInfo, ConversionLeavesHiddenAndDeletedObjectsOut)
{
    EXPECT_EQ(vyr_scene_to_pt(scene, 8, 8).instances.size(), 2u);
    // Hiding 21 takes away its own instance only. Deleting 22 then leaves none, and showing 21
    // again brings back one.
    object(21)->flags |= VYR_OBJECT_HIDDEN;
    EXPECT_EQ(vyr_scene_to_pt(scene, 8, 8).instances.size(), 1u) << "the instance still shows the mesh";
    object(22)->flags |= VYR_OBJECT_DELETED;
    EXPECT_TRUE(vyr_scene_to_pt(scene, 8, 8).instances.empty());
    object(21)->flags &= ~uint32_t(VYR_OBJECT_HIDDEN);
    ASSERT_EQ(vyr_scene_to_pt(scene, 8, 8).instances.size(), 1u);

    vyrMatrix up;
    up.translate(0, 3, 0);
    group(20)->apply_local_transform(up);
    // Element 13 is the y shift, next to the x shift that the scene text has at 12. The triangle
    // has no shift of its own, so the 3 comes from its group.
    EXPECT_EQ(vyr_scene_to_pt(scene, 8, 8).instances[0].objectToWorld.m[13], 3.0);
}

} // namespace
