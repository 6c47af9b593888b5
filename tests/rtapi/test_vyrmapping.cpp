/*
 * Checks how texture mappings turn an object's place in the scene into a texture transform, and
 * how those transforms are cached. A lookup asks the cache for an item and has the transform
 * computed when it is new; the returned reference points at the stored entry. The first tests
 * cover that cache with a counting subclass, also under threads. The later ones cover the meter
 * scale, the creation of mappings by kind, and the legacy, model and part mappings on a small
 * scene whose centres differ so that the one chosen shows in the result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "matchers.h"
#include "rtapi/geometry/vyrmapping.h"
#include "rtapi/geometry/vyrmatrixops.h"
#include "vyrrender/scene/vyrscenedb.h"

using rtapitest::near;

namespace {

struct SceneDeleter {
    void operator()(vyrScene *s) const { vyr_scene_delete(s); }
};
using ScenePtr = std::unique_ptr<vyrScene, SceneDeleter>;

// The caller owns the scene. Tests declare it before the mapping that receives its raw pointer, so
// it is destroyed after the mapping.
ScenePtr sceneWithMeterScale(float meterScale)
{
    ScenePtr scene(vyr_scene_new());
    scene->options.meter_scale = meterScale;
    return scene;
}

// Counts its computes; the transform is a translation by the item's id.
class CountingCache : public vyr_texture_space_cache {
public:
    // Atomic because lookups from several threads may run compute at the same time for different
    // items.
    std::atomic<int> computes{0};

protected:
    void compute(const vyrObject *item, vyrMapping_transform &out) override
    {
        ++computes;
        // A null item gets -1, so its entry can be told apart from those of real items by its
        // translation.
        const double id = item ? item->id : -1.0;
        vyr_mapping_transform_set(out, vyr_matrix_translate_xyz(id, 0, 0));
    }
};

vyrObject objectWithId(uint32_t id)
{
    vyrObject o;
    o.id = id;
    return o;
}

TEST(MappingTransform, SetsInverseAndInverseScale)
{
    vyrMapping_transform t;
    vyrMatrix m = vyr_matrix_translate_xyz(1, 2, 3);
    m.scale(4, 2, 1);
    // The scales are 4, 2 and 1, and the result is 1/4. It is returned as well as stored.
    EXPECT_EQ(vyr_mapping_transform_set(t, m), 0.25f);
    EXPECT_EQ(t.inv_scale, 0.25f);
    EXPECT_EQ(t.transform, m);
    EXPECT_TRUE(near(t.transform * t.inverse, vyrMatrix(1.0), 1e-12));
}

TEST(MappingTransform, CollapsedMatrixKeepsInverseScaleFinite)
{
    vyrMapping_transform t;
    // A zero matrix has no scale to invert; the fallback of 1 avoids an infinite value.
    EXPECT_EQ(vyr_mapping_transform_set(t, vyrMatrix(0.0)), 1.f);
}

TEST(TextureSpaceCache, ComputesOncePerItem)
{
    CountingCache cache;
    // The ids 1, 65 and 129 leave the same remainder when divided by 64.
    vyrObject a = objectWithId(1), b = objectWithId(65), c = objectWithId(129);
    const vyrMapping_transform &ta = cache.lookup(&a);
    const vyrMapping_transform &tb = cache.lookup(&b);
    const vyrMapping_transform &tc = cache.lookup(&c);
    const vyrMapping_transform &none = cache.lookup(nullptr);
    // Three objects and the null item, which has an entry of its own.
    EXPECT_EQ(cache.computes, 4);
    // Items sharing a bucket keep their own entries, and entries stay put.
    EXPECT_EQ(&cache.lookup(&a), &ta);
    // Addresses are compared, not contents: a reference from an earlier lookup must survive later
    // insertions.
    EXPECT_EQ(&cache.lookup(&b), &tb);
    EXPECT_EQ(&cache.lookup(&c), &tc);
    EXPECT_EQ(&cache.lookup(nullptr), &none);
    EXPECT_EQ(cache.computes, 4);
    EXPECT_EQ(vyr_matrix_translation(tb.transform), vyrVector(65, 0, 0));
    EXPECT_EQ(vyr_matrix_translation(none.transform), vyrVector(-1, 0, 0));
}

TEST(TextureSpaceCache, ConcurrentLookupsComputeEachItemOnce)
{
    CountingCache cache;
    // Filled completely before any thread starts, because push_back may move the objects while
    // lookups hold their addresses.
    std::vector<vyrObject> items;
    for (uint32_t i = 0; i < 300; ++i)
        items.push_back(objectWithId(i * 7));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t k = 0; k < items.size(); ++k) {
                    // Each thread starts 37 items further on, so thread 2 begins at item 74. The
                    // threads thus meet new and already cached items in different orders.
                    const vyrObject &o = items[(k + size_t(t) * 37) % items.size()];
                    // Element 12 is the x translation, which compute sets to the id. Whole numbers
                    // this small are exact in a double, so a plain comparison works.
                    if (cache.lookup(&o).transform[12] != double(o.id))
                        ++wrong;
                }
        });
    for (std::thread &th : threads)
        th.join();
    // Read after the joins, when no thread can change the counters. The 8 threads make 3 rounds
    // over 300 items, 7200 lookups in all, yet there is one compute per item.
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache.computes, 300);
}

TEST(MeterScale, FromSceneOptions)
{
    // Without a scene, or with a scale of zero or below, the result is 1, so callers can divide by
    // it.
    EXPECT_EQ(vyr_meter_scale(nullptr), 1.f);
    EXPECT_EQ(vyr_meter_scale(sceneWithMeterScale(0.5f).get()), 0.5f);
    EXPECT_EQ(vyr_meter_scale(sceneWithMeterScale(0.f).get()), 1.f);
    EXPECT_EQ(vyr_meter_scale(sceneWithMeterScale(-2.f).get()), 1.f);
}

TEST(MeterScale, ScaledOnlyForMeterScaledMaterials)
{
    ScenePtr scene = sceneWithMeterScale(4.f);
    vyrMaterial material;
    vyrRay ray;
    ray.scene = scene.get();
    // The ray has a scene but no hit material yet, so the value passes through. It also does with
    // a material that lacks the flag; with the flag set it becomes 3 * 4 = 12.
    EXPECT_EQ(vyr_meter_scaled(3.f, ray), 3.f);
    ray.hit_material = &material;
    EXPECT_EQ(vyr_meter_scaled(3.f, ray), 3.f);
    material.flags = VYR_MATERIAL_METER_SCALED;
    EXPECT_EQ(vyr_meter_scaled(3.f, ray), 12.f);
}

TEST(MappingCreate, KindsAndMatrices)
{
    ScenePtr scene = sceneWithMeterScale(2.f);
    const vyrMatrix m = vyr_matrix_translate_xyz(1, 2, 3);
    auto legacy = vyr_mapping_create(VYR_MAPPING_LEGACY, scene.get(), m);
    auto model = vyr_mapping_create(VYR_MAPPING_MODEL, scene.get(), m);
    auto part = vyr_mapping_create(VYR_MAPPING_PART, scene.get(), m);
    auto other = vyr_mapping_create(7, scene.get(), m);
    ASSERT_NE(dynamic_cast<vyr_mapping_legacy *>(legacy.get()), nullptr);
    ASSERT_NE(dynamic_cast<vyr_mapping_model *>(model.get()), nullptr);
    ASSERT_NE(dynamic_cast<vyr_mapping_part *>(part.get()), nullptr);
    // A kind that is not known, here 7, falls back to the model mapping.
    ASSERT_NE(dynamic_cast<vyr_mapping_model *>(other.get()), nullptr);
    // The legacy mapping keeps the matrix as given, although the scene has a meter scale of 2.
    EXPECT_EQ(dynamic_cast<vyr_mapping_legacy *>(legacy.get())->matrix, m);
    EXPECT_EQ(dynamic_cast<vyr_mapping_part *>(part.get())->meter_scale, 2.0);

    auto identity = vyr_mapping_create_identity(VYR_MAPPING_PART, scene.get());
    EXPECT_TRUE(dynamic_cast<vyr_mapping_part *>(identity.get())->matrix.is_identity());
    EXPECT_TRUE(vyr_mapping_legacy().matrix.is_identity());
    // A scale passed to the legacy constructor acts after the matrix: the translation (1, 2, 3)
    // becomes (2, 4, 6).
    EXPECT_EQ(vyr_mapping_legacy(2.0, m).matrix, vyr_matrix_compose_srt(2, 2, 2, 0, 0, 0, 2, 4, 6));
}

TEST(Mappings, WithoutPlacementReturnTheirMatrix)
{
    ScenePtr scene = sceneWithMeterScale(2.f);
    const vyrMatrix m = vyr_matrix_compose_srt(4, 4, 4, 0, 0, 0, 2, 0, 0);
    vyrMatrix metric = m;
    // Model and part mappings divide by the meter scale of 2, hence the factor 0.5.
    metric.scale(0.5);
    // This object has neither a parent nor a transform, and gives the same result as a null item.
    vyrObject bare = objectWithId(3);
    for (int kind = 0; kind < 3; ++kind) {
        auto mapping = vyr_mapping_create(kind, scene.get(), m);
        const vyrMatrix &expected = kind == VYR_MAPPING_LEGACY ? m : metric;
        EXPECT_EQ(mapping->lookup(nullptr).transform, expected) << kind;
        EXPECT_EQ(mapping->lookup(&bare).transform, expected) << kind;
    }
}

// A small placed scene: root -> set (model set) -> model -> part -> object.
struct PlacedScene {
    vyrGroup root, set, model, part;
    vyrGroup_item modelItem, partItem;
    vyrObject_transform transform;
    struct CentredObject : vyrObject {
        // Differs from the group centres (0, 3, 0) and (0, 0, 5), so a result shows which centre
        // was used.
        void get_center(float out[3]) const override
        {
            out[0] = 1;
            out[1] = 1;
            out[2] = 1;
        }
    } object;

    // The members point at one another, so a PlacedScene must be used in place; a copy would still
    // point into the original.
    PlacedScene()
    {
        set.parent = &root;
        set.flags = VYR_GROUP_MODEL_SET;
        model.parent = &set;
        model.own_item = &modelItem;
        modelItem.local_center = {0, 3, 0};
        part.parent = &model;
        part.own_item = &partItem;
        partItem.local_center = {0, 0, 5};
        object.id = 8;
        object.parent = &part;
        object.transform = &transform;
    }
};

TEST(Mappings, LegacyCentresOnTheModelGroupBelowTheModelSet)
{
    PlacedScene s;
    s.transform.world_to_object = vyr_matrix_translate_xyz(1, 0, 0);
    s.part.texture_to_world = vyr_matrix_compose_srt(2, 2, 2, 0, 0, 0, 0, 0, 0);
    vyr_mapping_legacy mapping(1.0, vyrMatrix(1.0));
    const vyrMatrix &r = mapping.lookup(&s.object).transform;
    // (p + (1, 0, 0)) * 2, less the model group's centre (0, 3, 0) taken into texture space.
    EXPECT_TRUE(near(r.transform_pos(vyrVector(0, 0, 0)), {2, -6, 0}));
    // Here (1, 1, 1) moves to (2, 1, 1), doubles to (4, 2, 2) and loses (0, 6, 0), which leaves
    // (4, -4, 2).
    EXPECT_TRUE(near(r.transform_pos(vyrVector(1, 1, 1)), {4, -4, 2}));
}

TEST(Mappings, ModelTurnsWithTheObjectAndCentresOnTheModel)
{
    ScenePtr scene = sceneWithMeterScale(2.f);
    PlacedScene s;
    s.transform.world_to_object = vyr_matrix_rotation_deg(0, 0, 90);
    s.part.input_transform = vyr_matrix_compose_srt(3, 3, 3, 0, 0, 0, 0, 0, 0);
    vyr_mapping_model mapping(scene.get());
    const vyrMatrix &r = mapping.lookup(&s.object).transform;
    // The model centre, taken back through W->O and the part's input transform, maps to 0.
    const vyrMatrix x = s.transform.world_to_object * s.part.input_transform;
    // Works backwards from the centre to the input point, so the check holds without spelling out
    // the product of rotation and scale.
    const vyrVector v = vyr_matrix_inverse_copy(x).transform_pos(vyrVector(0, 3, 0));
    EXPECT_TRUE(near(r.transform_pos(v), {0, 0, 0}));
    // Rotation only (the input scale is not applied), in metres.
    EXPECT_TRUE(near(r.transform_dir(vyrVector(1, 0, 0)), {0, 0.5, 0}));
}

TEST(Mappings, PartCentresOnTheObjectAndUndoesAMirror)
{
    ScenePtr scene = sceneWithMeterScale(1.f);
    PlacedScene s;
    s.transform.world_to_object = vyrMatrix(1.0);
    // Element 10 is the z scale, so this makes the determinant negative.
    s.transform.world_to_object[10] = -1;
    vyr_mapping_part mapping(scene.get());
    const vyrMatrix &r = mapping.lookup(&s.object).transform;
    // The object's own centre goes to the origin, since the part group is not flagged as a body
    // here.
    EXPECT_TRUE(near(r.transform_pos(vyrVector(1, 1, 1)), {0, 0, 0}));
    EXPECT_TRUE(near(r.transform_dir(vyrVector(0, 0, 1)), {0, 0, -1}));
}

TEST(Mappings, PartInABodyGroupCentresOnTheGroup)
{
    ScenePtr scene = sceneWithMeterScale(1.f);
    PlacedScene s;
    s.part.flags = VYR_GROUP_BODY;
    // World-to-object is left as it is; the expected centre depends on object-to-world alone.
    s.transform.object_to_world = vyr_matrix_translate_xyz(10, 0, 0);
    vyr_mapping_part mapping(scene.get());
    const vyrMatrix &r = mapping.lookup(&s.object).transform;
    // The part's centre (0, 0, 5) through object-to-world.
    EXPECT_TRUE(near(r.transform_pos(vyrVector(10, 0, 5)), {0, 0, 0}));
}

TEST(Mappings, ObjectInTheRootGroupIsItsOwnModel)
{
    ScenePtr scene = sceneWithMeterScale(1.f);
    vyrGroup root;
    vyrObject_transform transform;
    vyrObject object = objectWithId(2);
    object.parent = &root;
    object.transform = &transform;
    vyr_mapping_model model(scene.get());
    vyr_mapping_legacy legacy;
    // The root has no parent and no own item, so there is no group centre to subtract. With
    // default transforms and a meter scale of 1 the identity is left.
    EXPECT_TRUE(model.lookup(&object).transform.is_identity());
    EXPECT_TRUE(legacy.lookup(&object).transform.is_identity());
}

} // namespace
