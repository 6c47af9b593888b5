// The engine host's own modules: sub-material migration, plug-in loading,
// the animation evaluator and the material queries, run through the engine
// host on fixture scenes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kscene/engine/kanimator.h"
#include "kscene/engine/kmaterialmodule.h"
#include "kscene/engine/kmigrator.h"
#include "kscene/engine/kmoduleloader.h"
#include "kscene/engine/krtengine.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_feedback.h"
#include "support/testsupport.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// Loads fixture scenes through a KRTEngine with one or two modules attached, then checks what they
// did to the scene, the messages or the frames. Modules are added before init() and loadScene(),
// so they are in place while the scene loads. The tests that render go on with setupScene() and
// render_begin(), watch the running loop from the test thread and call render_stop() before the
// final checks. The Migrator tests need no engine and call the migrator and metadata functions
// directly.
class Engine : public testing::Test {
protected:
    // A failed ASSERT in here returns from start() alone; the test body that called it still goes
    // on.
    void start(const std::vector<std::shared_ptr<KRTModule>> &modules, const std::string &fixture)
    {
        m_scene = testsupport::fixturePath("scenes/" + fixture);
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_kengine");
        m_engine.setSceneFile(m_scene);
        for (const auto &module : modules)
            m_engine.addModule(module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(m_scene), VYR_RT_SUCCESS);
    }

    void TearDown() override { m_engine.exit(); }

    vyrScene *scene() { return m_engine.scene(); }
    vyrRT_api &api() { return *m_engine.api(); }

    // A missing or nameless material gives an empty string, so a comparison fails with a readable
    // value instead of reading through null.
    std::string materialName(uint32_t id)
    {
        const vyrMaterial *m = vyr_material_get(scene(), id);
        return m && m->name ? m->name : "";
    }

    KRTEngine m_engine;
    std::string m_scene;
};

} // namespace

TEST_F(Engine, FormatNineSceneGetsItsSubMaterialsRenamed)
{
    start({std::make_shared<KMigrator>()}, "format9.qsn");
    EXPECT_EQ(materialName(1), "Red paint");
    // A bump map over a composite: the composite's last shader carries it.
    EXPECT_EQ(materialName(2), "Blue paint");
    // Metadata without the prefix is no metadata.
    EXPECT_EQ(materialName(3), "Sub C");
    // Its own id and an unknown one leave the list; the others keep order.
    const vyrMaterial *paint = vyr_material_get(scene(), 4);
    ASSERT_TRUE(paint && paint->related);
    EXPECT_EQ(*paint->related, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Engine, CurrentFormatIsNotMigrated)
{
    start({std::make_shared<KMigrator>()}, "format10.qsn");
    EXPECT_EQ(materialName(1), "Sub A");
    EXPECT_EQ(materialName(2), "Sub B");
    // All five entries stay, the material's own id 4 among them; MaterialQueries reads the same
    // list as 1, 4, 2, 77, 3.
    EXPECT_EQ(vyr_material_get(scene(), 4)->related->size(), 5u);
}

TEST(Migrator, ShutdownPutsTheWrappedParserBack)
{
    vyrScene *scene = vyr_scene_new();
    vyrParser *own = vyr_get_parser(scene);
    {
        // The inner scope ends the migrator's life before the last check and before the scene is
        // deleted.
        KMigrator migrator;
        ASSERT_TRUE(migrator.wrapParser(scene));
        EXPECT_NE(vyr_get_parser(scene), own);
        migrator.shutdown();
        EXPECT_EQ(vyr_get_parser(scene), own);
        // Wraps a second time after shutdown(), so that the destructor has a wrapped parser to put
        // back.
        ASSERT_TRUE(migrator.wrapParser(scene));
    }
    // The destructor does the same.
    EXPECT_EQ(vyr_get_parser(scene), own);
    vyr_scene_delete(scene);
}

TEST(Migrator, MetadataNeedsItsPrefix)
{
    EXPECT_TRUE(vyr_material_metadata_read(nullptr).empty());
    EXPECT_TRUE(vyr_material_metadata_read("").empty());
    EXPECT_TRUE(vyr_material_metadata_read("__name=Red").empty());
    // The prefix with nothing after it is as empty as text without the prefix.
    EXPECT_TRUE(vyr_material_metadata_read("--MATMETA--").empty());
    EXPECT_EQ(vyr_material_unwrap(nullptr), nullptr);
}

TEST_F(Engine, PluginLoaderLoadsByNameAndReportsMissingOnes)
{
    EXPECT_EQ(KModuleLoader::renderPlugins(),
              (std::vector<std::string>{"vyrtextures2.so", "vyrgeometry_nurbs.so", "vyroutput2.so", "vyrbsdf.so",
                                        "vyrinput2.so", "vyrlens.so"}));
    EXPECT_TRUE(KModuleLoader().plugins().empty());
    // The capture has to exist before start(), because the plug-ins are loaded in there.
    testsupport::MessageCapture capture;
    start({std::make_shared<KModuleLoader>(std::vector<std::string>{"vyrglobillum.so", "vyrnothere.so"})},
          "cube.qsn");
    EXPECT_TRUE(vyr_plugin_loaded("vyrglobillum.so"));
    // One error for the missing file, yet start() succeeded and the plug-in listed before it is
    // loaded.
    EXPECT_EQ(capture.count(VYR_MSG_ERROR, "vyrnothere.so"), 1);
    EXPECT_EQ(capture.count(VYR_MSG_WARNING, "failed to initialize"), 0);
}

namespace {

// Reads the cube's side of the frame: the mean column of its red pixels.
double redColumn(const vyr::pt::FloatFrame &frame)
{
    double sum = 0, count = 0;
    // At least 1, so the modulo below cannot divide by zero on an empty frame.
    const size_t width = size_t(frame.width > 0 ? frame.width : 1);
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        const float r = frame.rgba[i], g = frame.rgba[i + 1];
        // Red has to outweigh green, which drops grey and white: 0.5 against 0.1 counts (0.5 >
        // 0.25), 0.5 against 0.3 does not (0.5 < 0.75). Blue is not looked at.
        if (r > 0.2f && r > 2.5f * g) {
            // Four floats make a pixel: at width 48, i = 400 is pixel 100, which lies in column
            // 100 % 48 = 4.
            sum += double((i / 4) % width);
            count += 1;
        }
    }
    // No column is negative, so -1 tells "no red found" apart from a mean of 0.
    return count > 0 ? sum / count : -1;
}

// A frame of at least four samples; with `changed`, one rendered well
// after the change reached the render thread.
bool freshFrame(vyrRT_api &api, vyr::pt::FloatFrame &frame, bool changed)
{
    api.events_flush(true);
    // Frames taken in the first 0.3 seconds after a change may still show the old state; they are
    // taken and passed over.
    const double settled = vyr_get_time() + (changed ? 0.3 : 0.0);
    const double limit = vyr_get_time() + 30.0;
    while (vyr_get_time() < limit) {
        const bool taken = api.realtime_frame_take2(true, &frame, nullptr);
        // The clock is read when the frame is taken, not when it was rendered, which is why the
        // settling time needs some slack.
        if (taken && frame.info.samples >= 4 && vyr_get_time() >= settled)
            return true;
        vyr_sleep(1);
    }
    return false;
}

} // namespace

TEST_F(Engine, AnimatorMovesTheAnimatedCubeInTheFrame)
{
    auto animator = std::make_shared<KAnimator>();
    start({animator}, "animated.qsn");
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    ASSERT_NE(animator->evaluator(), nullptr);
    // The scene has to hold the animator's own evaluator, since set_time() below relies on it to
    // move the cube.
    EXPECT_EQ(vyr_animation_evaluator_get(scene()), animator->evaluator());

    vyrObject *cube = vyr_object_from_id(scene(), 14);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(api().render_begin(), 1);
    api().realtime_sampler()->set_resolution(48, 36);
    vyr::pt::FloatFrame before;
    ASSERT_TRUE(freshFrame(api(), before, false));

    ASSERT_TRUE(api().set_time(0.5f));
    vyr::pt::FloatFrame after;
    ASSERT_TRUE(freshFrame(api(), after, true));
    // Stops the loop first, so the transform is not read here while rendering goes on.
    api().render_stop();

    ASSERT_NE(cube->transform, nullptr);
    const vyrVector origin = cube->transform->object_to_world.get_transformed_origin();
    EXPECT_NEAR(origin.x, 0.6, 1e-6);
    EXPECT_NEAR(origin.y, 0.5, 1e-6);
    EXPECT_NEAR(origin.z, -0.45, 1e-6);
    // The slide goes to the right of the picture.
    const double x0 = redColumn(before), x1 = redColumn(after);
    // A -1 from either frame would make the comparison below meaningless.
    ASSERT_GE(x0, 0);
    ASSERT_GE(x1, 0);
    // Two columns of the 48 are asked for, so that noise at the cube's edge does not pass for
    // movement.
    EXPECT_GT(x1, x0 + 2.0);
}

namespace {

// Takes the scene lock for every event it sees, as a module reading the
// scene would.
class LockingModule : public KRTModule {
public:
    int32_t id() const override { return 4242; }
    const char *name() const override { return "locking"; }
    bool handleEvent(vyrRT_feedback_event *) override
    {
        // Blocks for as long as another thread holds the scene lock, which is the situation the
        // deadlock test needs.
        api()->lock();
        api()->unlock();
        // Set after unlock(), so a true flag proves that the lock was both obtained and given
        // back.
        handled.store(true);
        return true;
    }
    std::atomic<bool> handled{false};
};

} // namespace

TEST_F(Engine, ModuleTakingTheSceneLockInTheEvaluatorsPumpDoesNotDeadlock)
{
    auto animator = std::make_shared<KAnimator>();
    auto locking = std::make_shared<LockingModule>();
    start({animator, locking}, "animated.qsn");
    ASSERT_EQ(m_engine.setupScene(), VYR_RT_SUCCESS);
    ASSERT_EQ(api().render_begin(), 1);
    api().feedback_event_push(new vyrRT_feedback_event(1));
    ASSERT_TRUE(api().set_time(0.25f));
    // The poll ends after 20 seconds even if the event is not handled.
    const double limit = vyr_get_time() + 20.0;
    while (!locking->handled.load() && vyr_get_time() < limit)
        vyr_sleep(5);
    api().render_stop();
    EXPECT_TRUE(locking->handled.load());
}

TEST_F(Engine, MaterialQueries)
{
    auto materials = std::make_shared<vyr::KMaterialModule>();
    start({materials}, "format10.qsn");
    EXPECT_EQ(materials->findMaterial("Sub B"), 2);
    EXPECT_EQ(materials->findMaterial("No such material"), -1);

    // 99 is a marker: a material without a list must leave the caller's value alone.
    int32_t active = 99;
    EXPECT_TRUE(materials->subMaterials(1, &active).empty());
    EXPECT_EQ(active, 99);
    // The list comes back raw and in order, 77 included. Counted from zero, position 1 holds id 4,
    // the material asked about.
    EXPECT_EQ(materials->subMaterials(4, &active), (std::vector<int32_t>{1, 4, 2, 77, 3}));
    // The list names the multi-material itself, which shares its shaders.
    EXPECT_EQ(active, 1);

    const vyrMaterial *sub = vyr_material_get(scene(), 2);
    EXPECT_EQ(materials->shaderName(sub->shader), "vyr_bumpmap");
    EXPECT_EQ(materials->shaderName(nullptr), "");
    EXPECT_EQ(materials->resolvePath(nullptr), "");
    // A path that cannot be found comes back unchanged, not empty.
    EXPECT_EQ(materials->resolvePath("no/such/file.png"), "no/such/file.png");
}
