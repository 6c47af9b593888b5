// The "rtrt" sampler on the cube fixture: what the scene model becomes in the
// tracer, and that the progressive image converges.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "scenetest.h"
#include "support/testsupport.h"
#include "vyrrender/pt/ptpng.h"
#include "vyrrender/scene/vyrmeshobject.h"
#include "vyrrender/render/vyrrtrtsampler.h"
#include "vyrrender/render/vyrscenetopt.h"

namespace {

// The size given to the sampler and to the conversion. 80 x 60 is 4:3, so the camera's aspect in
// CubeFixture is 1.333, and a float frame holds 80 * 60 * 4 = 19200 values.
constexpr int kWidth = 80;
constexpr int kHeight = 60;

// Returns void because a failed ASSERT_TRUE leaves by a plain return. That ends only this helper:
// the failure is recorded and the calling test runs on.
void parseCube(vyrScene *scene)
{
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_file(scene, testsupport::fixturePath("scenes/cube.qsn").c_str(), error)) << error;
}

vyr::pt::RenderSettings settings(uint32_t seed)
{
    vyr::pt::RenderSettings s;
    s.seed = seed;
    s.interactive = false;
    return s;
}

// Passes count from 1, since pass 1 is the one that starts a picture afresh; later numbers add to
// it.
vyr::pt::FloatFrame render(vyrScene *scene, int passes, uint32_t seed)
{
    vyrRtrt_sampler sampler(settings(seed));
    sampler.set_resolution(kWidth, kHeight);
    EXPECT_TRUE(sampler.begin(scene));
    for (int pass = 1; pass <= passes; ++pass)
        EXPECT_TRUE(sampler.render_frame(scene, pass));
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(sampler.frame_take(frame));
    // The refused take is handed the same frame that is returned below, so it has to leave the
    // pixels in place. Were they emptied, meanError would give 1e30 for both pictures in
    // CubeConverges and its comparison would fail.
    EXPECT_FALSE(sampler.frame_take(frame)) << "a frame is taken once";
    sampler.end();
    return frame;
}

// A sampler begun on the cube parsed into `scene`, at the tests' size.
std::unique_ptr<vyrRtrt_sampler> begunOnCube(scenetest::Scene &scene, uint32_t seed)
{
    parseCube(scene);
    auto sampler = std::make_unique<vyrRtrt_sampler>(settings(seed));
    sampler->set_resolution(kWidth, kHeight);
    EXPECT_TRUE(sampler->begin(scene));
    return sampler;
}

// Mean absolute difference of the colour channels over the length both frames have. With nothing
// to compare it gives 1e30, so a missing picture counts as far off and not as a perfect match of
// 0.
double meanError(const vyr::pt::FloatFrame &a, const vyr::pt::FloatFrame &b)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
        // Pixels are four floats, so indices 3, 7, 11 and so on are alpha. Counting them would
        // dilute the colour error.
        if (i % 4 == 3)
            continue;
        sum += std::fabs(a.rgba[i] - b.rgba[i]);
        ++n;
    }
    return n ? sum / n : 1e30;
}

}  // namespace

TEST(RtrtSceneToPt, CubeFixture)
{
    scenetest::Scene scene;
    parseCube(scene);
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, kWidth, kHeight);

    // The cube has four vertices of its own on each of six faces, 24 in all, so every face keeps
    // its flat normal. Its 12 triangles take 36 indices; the second mesh is two triangles, 6
    // indices.
    ASSERT_EQ(desc.meshes.size(), 2u);
    EXPECT_EQ(desc.meshes[0].positions.size(), 24u);
    EXPECT_EQ(desc.meshes[0].indices.size(), 36u);
    EXPECT_EQ(desc.meshes[0].normals.size(), 24u);
    EXPECT_EQ(desc.meshes[1].indices.size(), 6u);
    ASSERT_EQ(desc.instances.size(), 2u);
    // The cube's own transform lifts it onto the ground.
    EXPECT_DOUBLE_EQ(desc.instances[0].objectToWorld.m[13], 0.5);
    EXPECT_TRUE(desc.instances[1].objectToWorld.is_identity());

    // Default grey first, then the two surfaces in the order first used.
    ASSERT_EQ(desc.materials.size(), 3u);
    // Materials are reached through the instance's index, as entry 0 is the default grey and not
    // the first surface of the scene.
    const vyr::pt::Material &paint = desc.materials[desc.instances[0].material];
    EXPECT_FLOAT_EQ(paint.baseColor.g, 0.15f);
    EXPECT_FLOAT_EQ(paint.roughness, 0.35f);
    EXPECT_FLOAT_EQ(desc.materials[desc.instances[1].material].roughness, 0.9f);

    EXPECT_FLOAT_EQ(desc.camera.fovY, 40.f);
    EXPECT_FLOAT_EQ(desc.camera.aspect, float(kWidth) / kHeight);
    EXPECT_DOUBLE_EQ(desc.camera.cameraToWorld.m[12], 3.0);
    EXPECT_DOUBLE_EQ(desc.camera.cameraToWorld.m[14], 4.0);
    EXPECT_FLOAT_EQ(desc.environment.color.b, 0.95f);
    EXPECT_TRUE(desc.environment.pixels().empty());
}

TEST(RtrtSceneToPt, HiddenItemsAndGroupTransforms)
{
    scenetest::Scene scene;
    parseCube(scene);
    vyrGroup_item *product = scenetest::item(scene->root, 0);
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(product->kind, VYR_ITEM_GROUP);
    auto *group = static_cast<vyrGroup *>(product->ref);
    // Scale comes first, then the move, so the offset of 2 stays 2 in m[12]. The cube's lift of
    // 0.5 passes through the scale and becomes 1.0 in m[13]; with the two matrices multiplied the
    // other way round it would stay 0.5.
    group->input_transform = vyrMatrix().scale(2).translate(2, 0, 0);
    vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, 0, 0);
    ASSERT_EQ(desc.instances.size(), 2u);
    // Object first, then its group: the group's scale doubles the lift.
    EXPECT_DOUBLE_EQ(desc.instances[0].objectToWorld.m[12], 2.0);
    EXPECT_DOUBLE_EQ(desc.instances[0].objectToWorld.m[13], 1.0);
    EXPECT_DOUBLE_EQ(desc.instances[0].objectToWorld.m[0], 2.0);

    // Without its flags the item is not visible, and that hides the whole group below it. The
    // cube's mesh is left out as well as its instance, so one of each remains.
    product->own_flags = 0;
    desc = vyr_scene_to_pt(scene, 0, 0);
    ASSERT_EQ(desc.instances.size(), 1u);
    EXPECT_EQ(desc.meshes.size(), 1u);
}

TEST(RtrtSceneToPt, InstancesShareTheirSourceMesh)
{
    scenetest::Scene scene;
    parseCube(scene);
    vyrObject *cube = vyr_object_from_id(scene, 11);
    ASSERT_NE(cube, nullptr);
    auto *copy = new vyrInstance_object;
    copy->source = cube;
    // The move goes on the copy alone. The source keeps its lift of 0.5, which must not show up in
    // the copy's matrix.
    vyr_object_append_transform(copy, vyrMatrix().translate(0, 0, -3));
    auto *item = new vyrGroup_item;
    item->kind = VYR_ITEM_INSTANCE;
    item->ref = copy;
    vyr_group_add_item(scene, scene->root, item);

    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, 0, 0);
    // The copy adds a third placement but no third mesh. It was appended to the root group, so it
    // comes last, at index 2.
    ASSERT_EQ(desc.instances.size(), 3u);
    EXPECT_EQ(desc.meshes.size(), 2u);
    const vyr::pt::Instance &placed = desc.instances[2];
    EXPECT_EQ(placed.mesh, desc.instances[0].mesh);
    // Without a material of its own the copy wears its source's.
    EXPECT_EQ(placed.material, desc.instances[0].material);
    // The instance's own placement, not the source's lift.
    EXPECT_DOUBLE_EQ(placed.objectToWorld.m[13], 0.0);
    EXPECT_DOUBLE_EQ(placed.objectToWorld.m[14], -3.0);
}

TEST(RtrtSceneToPt, OtherShadersRenderGrey)
{
    scenetest::Scene scene;
    parseCube(scene);
    vyrMaterial *paint = vyr_material_get(scene, 0);
    ASSERT_NE(paint, nullptr);
    vyrShader *surface = paint->shader;
    // A material without a shader stands for one the conversion cannot translate. The pointer is
    // put back right after the conversion, before an ASSERT can leave the test, so the scene is
    // deleted as it was parsed.
    paint->shader = nullptr;
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, 0, 0);
    paint->shader = surface;
    ASSERT_EQ(desc.instances.size(), 2u);
    EXPECT_EQ(desc.instances[0].material, 0u);
    EXPECT_FLOAT_EQ(desc.materials[0].baseColor.r, 0.5f);
    // The default grey and the other object's surface; the cube's paint adds no entry.
    EXPECT_EQ(desc.materials.size(), 2u);
}

TEST(RtrtSampler, RendersBeforeBeginNothing)
{
    scenetest::Scene scene;
    vyrRtrt_sampler sampler(settings(0));
    // Handing a scene to render_frame does not replace begin: the pass is refused, and no frame is
    // there to take.
    EXPECT_FALSE(sampler.render_frame(scene, 1));
    vyr::pt::Frame8 frame;
    EXPECT_FALSE(sampler.frame_take8(frame));
    EXPECT_FALSE(sampler.begin(nullptr));
}

TEST(RtrtSampler, CubeConverges)
{
    scenetest::Scene scene;
    parseCube(scene);
    // The reference has a seed of its own. With seed 1 its noise could be related to that of the
    // pictures measured against it, and their errors would look smaller than they are.
    const vyr::pt::FloatFrame reference = render(scene, 256, 7);
    const vyr::pt::FloatFrame two = render(scene, 2, 1);

    vyrRtrt_sampler sampler(settings(1));
    sampler.set_resolution(kWidth, kHeight);
    ASSERT_TRUE(sampler.begin(scene));
    for (int pass = 1; pass <= 20; ++pass)
        ASSERT_TRUE(sampler.render_frame(scene, pass));
    vyr::pt::FloatFrame twenty;
    vyr::pt::Frame8 image;
    // The float frame and the 8-bit one are taken separately: the first take does not use up the
    // second, and each can be had once.
    ASSERT_TRUE(sampler.frame_take(twenty));
    ASSERT_TRUE(sampler.frame_take8(image));
    EXPECT_FALSE(sampler.frame_take8(image));
    sampler.end();

    ASSERT_EQ(twenty.width, kWidth);
    ASSERT_EQ(twenty.height, kHeight);
    EXPECT_EQ(twenty.info.samples, 20u);
    bool varies = false;
    // Compares each channel with the same channel of the first pixel, for example value 9 with
    // value 1. A flat picture would otherwise pass unnoticed.
    for (size_t i = 4; i < twenty.rgba.size() && !varies; ++i)
        varies = twenty.rgba[i] != twenty.rgba[i % 4];
    EXPECT_TRUE(varies);
    const double err2 = meanError(two, reference), err20 = meanError(twenty, reference);
    EXPECT_LT(err20, err2);
    EXPECT_TRUE(vyr::pt::writePng("/tmp/rtrt_cube.png", image));
}

TEST(RtrtSampler, PassOneRestartsAndChangesRebuild)
{
    scenetest::Scene scene;
    // The scene is declared before the sampler, so it is destroyed after it.
    const auto begun = begunOnCube(scene, 3);
    vyrRtrt_sampler &sampler = *begun;
    for (int pass = 1; pass <= 3; ++pass)
        ASSERT_TRUE(sampler.render_frame(scene, pass));
    // Going back to pass 1 drops the three passes gathered so far: the count is 1 and not 4.
    ASSERT_TRUE(sampler.render_frame(scene, 1));
    vyr::pt::FloatFrame frame;
    ASSERT_TRUE(sampler.frame_take(frame));
    EXPECT_EQ(frame.info.samples, 1u);

    // No new begin is needed after a change of size; the next pass picks it up, even with a number
    // other than 1.
    sampler.set_resolution(40, 30);
    ASSERT_TRUE(sampler.render_frame(scene, 2));
    ASSERT_TRUE(sampler.frame_take(frame));
    EXPECT_EQ(frame.width, 40);
    EXPECT_EQ(frame.height, 30);
}

TEST(RtrtSampler, SizeFallsBackToTheSceneImage)
{
    scenetest::Scene scene;
    parseCube(scene);
    vyrRtrt_sampler sampler(settings(0));
    // One side that is not positive discards the pair: the usable height of 10 is not kept, and
    // both sides come from the scene.
    sampler.set_resolution(-5, 10);
    ASSERT_TRUE(sampler.begin(scene));
    ASSERT_TRUE(sampler.render_frame(scene, 1));
    vyr::pt::Frame8 frame;
    ASSERT_TRUE(sampler.frame_take8(frame));
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
}

// A stopping loop may cancel just before its next pass begins: that pass is
// dropped at once, and the cancel does not outlive the loop.
TEST(RtrtSampler, ACancelBeforeAPassDropsItAndEndsWithTheLoop)
{
    scenetest::Scene scene;
    const auto begun = begunOnCube(scene, 5);
    vyrRtrt_sampler &sampler = *begun;
    ASSERT_TRUE(sampler.render_frame(scene, 1));
    vyr::pt::FloatFrame frame;
    // Empties the sampler of the finished picture, so that the refused take below shows that the
    // dropped pass delivered none.
    ASSERT_TRUE(sampler.frame_take(frame));

    sampler.cancel_pass();
    EXPECT_FALSE(sampler.render_frame(scene, 2));
    EXPECT_FALSE(sampler.frame_take(frame));
    EXPECT_TRUE(sampler.render_frame(scene, 2)) << "a cancel drops one pass";

    // The first round cancels while the loop runs, the second once more after its end. A cancel
    // that survived end or begin would drop pass 1 of the new loop.
    for (const bool begunAgain : {false, true}) {
        sampler.cancel_pass();
        sampler.end();
        if (begunAgain)
            sampler.cancel_pass(); // landed after the loop had ended
        ASSERT_TRUE(sampler.begin(scene));
        EXPECT_TRUE(sampler.render_frame(scene, 1)) << (begunAgain ? "after a late cancel" : "after the end");
    }
}
