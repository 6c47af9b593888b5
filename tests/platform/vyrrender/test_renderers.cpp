// Renderer registry, plug-in installation, cameras and the path-tracer image
// samplers on the cube fixture.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/pngfile.h"
#include "support/testsupport.h"
#include "vyrrender/pt/pthalf.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/render/vyrrtrtsampler.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrtraceworld.h"
#include "vyrrender/scene/vyrscene.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/shaders/vyrtype.h"

namespace {

// Unequal, so that swapped axes show, and both even, since several tests halve them to 16 by 12 to
// get a frame of another size.
constexpr int kWidth = 32;
constexpr int kHeight = 24;

// Owns a scene for the length of a test and converts to the raw pointer the vyr_ functions take.
// Copying is off because two owners would delete the same scene twice; the destructor is virtual
// because PluginInstall keeps CubeScene objects through pointers to Scene.
struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    virtual ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    operator vyrScene *() const { return scene; }
    vyrScene *scene;
};

// The base has already created the scene when this body runs. A parse error is reported with
// EXPECT because the ASSERT macros return from the function, which a constructor does not allow.
struct CubeScene : Scene {
    CubeScene()
    {
        std::string error;
        EXPECT_TRUE(vyr_scene_parse_file(scene, testsupport::fixturePath("scenes/cube.qsn").c_str(), error)) << error;
    }
};

// A module the samplers cannot run natively: every camera ray comes here.
struct TestModule : vyrIllum_api {
    // The counter is optional: tests that watch ownership pass one, and the destructor then adds 1
    // to it, so a double deletion or a missing one shows in the total.
    explicit TestModule(const char *name, int *deleted = nullptr) : m_name(name), m_deleted(deleted) {}
    ~TestModule() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    const char *name() override { return m_name; }
    int32_t compute_radiance(vyrColor *out, vyrRay *ray) override
    {
        // Counted atomically, since a pass may shade on several worker threads at once. The fixed
        // colour has three different channels, so a test can recognise it and would notice swapped
        // ones.
        calls.fetch_add(1);
        *out = vyrColor(0.25f, 0.5f, 0.75f);
        return 1;
    }
    void init_frame(vyrScene *) override {}
    void init(vyrScene *) override {}
    int32_t compute_environment(vyrColor *out, vyrRay *) override
    {
        *out = vyrColor(0.f);
        return 1;
    }

    const char *m_name;
    int *m_deleted;
    std::atomic<int> calls{0};
};

// Renders nothing and hands out no frames. The registry tests need only its identity, its deletion
// count and the number of mark_changed calls it received.
struct TestSampler : vyrImage_sampler {
    explicit TestSampler(const char *name, int *deleted = nullptr) : m_name(name), m_deleted(deleted) {}
    ~TestSampler() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    const char *name() const override { return m_name; }
    bool begin(vyrScene *) override { return true; }
    bool render_frame(vyrScene *, int) override { return false; }
    void end() override {}
    void set_resolution(int, int) override {}
    void mark_changed() override { ++changes; }
    bool frame_take8(vyr::pt::Frame8 &) override { return false; }
    bool frame_take(vyr::pt::FloatFrame &) override { return false; }

    const char *m_name;
    int *m_deleted;
    int changes = 0;
};

// The constant seed makes two samplers give the same values for the same scene, size and passes,
// which lets tests compare whole pictures with plain equality. With interactive set, the "rtrt"
// sampler begins with a coarse pass that counts no sample; without it, each pass from the first
// adds one.
vyr::pt::RenderSettings fixedSeed(bool interactive)
{
    vyr::pt::RenderSettings settings;
    settings.seed = 5;
    settings.interactive = interactive;
    return settings;
}

// Both ends are included, and pass 1 starts a picture over while higher numbers refine it. A
// failed ASSERT leaves only this helper: the calling test goes on with its next line.
void renderPasses(vyrImage_sampler &sampler, vyrScene *scene, int first, int last)
{
    for (int pass = first; pass <= last; ++pass)
        ASSERT_TRUE(sampler.render_frame(scene, pass)) << pass;
}

// Sums the columns from x0 up to but not including x1, over all rows. Alpha is summed too, so a
// result of 0 for a region of non-negative values means fully empty pixels, not merely black ones.
// With width 32, channel 3 of pixel (1, 2) is value (2 * 32 + 1) * 4 + 3 = 263.
float channelSum(const vyr::pt::FloatFrame &frame, int x0, int x1)
{
    float sum = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c)
                sum += frame.rgba[(size_t(y) * frame.width + x) * 4 + c];
    return sum;
}

// ------------------------------------------------------------ registry

TEST(Renderers, RegistryAddFindReplaceAndUse)
{
    Scene scene;
    TestModule a("a"), b("b"), a2("a");
    TestSampler s("s"), t("t");
    vyr_add_illum_api(scene, &a);
    vyr_add_illum_api(scene, &b);
    vyr_add_image_sampler(scene, &s);
    vyr_add_image_sampler(scene, &t);
    EXPECT_EQ(vyr_find_illum_api(scene, "a"), &a);
    EXPECT_EQ(vyr_find_image_sampler(scene, "t"), &t);
    EXPECT_EQ(vyr_find_illum_api(scene, "s"), nullptr) << "modules and samplers have their own names";
    EXPECT_EQ(vyr_find_illum_api(scene, nullptr), nullptr);
    // Only the lookup by name changes hands here. A renderer refers to the module it was given,
    // not to the name, which is why "pair" below still yields a and not a2.
    vyr_add_illum_api(scene, &a2);
    EXPECT_EQ(vyr_find_illum_api(scene, "a"), &a2) << "a second module of a name replaces the first";

    // The second registration of "pair" takes the place of the first, so the steps expect a and s
    // rather than b and t.
    vyr_add_renderer(scene, "pair", &b, &t);
    vyr_add_renderer(scene, "pair", &a, &s);
    vyr_add_renderer(scene, "module only", &b, nullptr);
    vyr_add_renderer(scene, "sampler only", nullptr, &t);
    EXPECT_TRUE(vyr_renderer_exists(scene, "pair"));
    EXPECT_FALSE(vyr_renderer_exists(scene, "a")) << "a module is no renderer";
    EXPECT_EQ(vyr_get_illum_api(scene), nullptr);
    EXPECT_EQ(vyr_get_image_sampler(scene), nullptr);

    // The rows run in order and each starts from what the one before left. A renderer with a null
    // half leaves that half alone: after "pair" set a and s, "module only" gives b and keeps s,
    // then "sampler only" keeps b and gives t. A name that is not known returns false and changes
    // neither half, so the last three rows repeat a2 and t.
    const struct {
        const char *name;
        bool known;
        vyrIllum_api *module;
        vyrImage_sampler *sampler;
    } steps[] = {
        {"pair", true, &a, &s},
        {"module only", true, &b, &s},
        {"sampler only", true, &b, &t},
        {"a", true, &a2, &t},      // a module's name alone
        {"unknown", false, &a2, &t},
        {"s", false, &a2, &t},     // a sampler's name is not selectable
        {nullptr, false, &a2, &t},
    };
    for (const auto &step : steps) {
        const char *label = step.name ? step.name : "(null)";
        EXPECT_EQ(vyr_use_renderer(scene, step.name), step.known) << label;
        EXPECT_EQ(vyr_get_illum_api(scene), step.module) << label;
        EXPECT_EQ(vyr_get_image_sampler(scene), step.sampler) << label;
    }

    // Unlike a null half in a renderer, a null given to the setter really clears the current
    // sampler.
    vyr_set_image_sampler(scene, nullptr);
    vyr_set_illum_api(scene, &b);
    EXPECT_EQ(vyr_get_image_sampler(scene), nullptr);
    EXPECT_EQ(vyr_get_illum_api(scene), &b);
    EXPECT_FALSE(vyr_use_renderer(nullptr, "pair"));
    EXPECT_EQ(vyr_find_illum_api(nullptr, "a"), nullptr);
}

TEST(Renderers, AdoptedObjectsGoWithTheScene)
{
    int modules = 0, samplers = 0;
    // Declared outside the block so that it outlives the scene. It shares the counter with the
    // adopted modules: were the scene to delete it as well, the count would read 3 instead of 2.
    TestModule kept("kept", &modules);
    {
        Scene scene;
        auto *module = new TestModule("m", &modules);
        auto *sampler = new TestSampler("s", &samplers);
        vyr_adopt_illum_api(scene, module);
        // Adopting the same module twice must not lead to two deletions.
        vyr_adopt_illum_api(scene, module);
        vyr_adopt_image_sampler(scene, sampler);
        // Replaced by name, still the scene's to delete.
        vyr_adopt_illum_api(scene, new TestModule("m", &modules));
        vyr_add_illum_api(scene, &kept);
        // The renderer is given the first "m", whose name the second one has taken over since. The
        // scene must keep that module alive for the renderer and still delete it exactly once at
        // its end.
        vyr_add_renderer(scene, "r", module, sampler);
        ASSERT_TRUE(vyr_use_renderer(scene, "r"));
    }
    EXPECT_EQ(modules, 2) << "each adopted module once; the added one stays";
    EXPECT_EQ(samplers, 1);
}

TEST(Renderers, RenderUpdateMarksEverySampler)
{
    Scene scene;
    // Each sampler is reachable in another way: by its own name, only through a renderer, or only
    // as the current one.
    TestSampler named("named"), paired("paired"), current("current");
    vyr_add_image_sampler(scene, &named);
    vyr_add_renderer(scene, "r", nullptr, &paired);
    vyr_set_image_sampler(scene, &current);
    // Makes named reachable twice, by name and through a renderer. The update must still mark it
    // once, so its count stays at 1 like the others.
    vyr_add_renderer(scene, "again", nullptr, &named);
    vyr_render_update(scene);
    EXPECT_EQ(named.changes, 1);
    EXPECT_EQ(paired.changes, 1);
    EXPECT_EQ(current.changes, 1);
}

TEST(Renderers, CurrentCamera)
{
    CubeScene scene;
    EXPECT_EQ(vyr_camera_get(nullptr), nullptr);
    vyrCamera *first = vyr_camera_get(scene);
    ASSERT_NE(first, nullptr) << "the first camera stands in";
    EXPECT_STREQ(first->name, "Camera 1");

    auto *second = new vyrCamera;
    second->name = vyr_string_dup("Side");
    vyr_scene_add_camera(scene, second);
    // No camera has been chosen yet, so the first one in the scene still answers, not the one
    // added last.
    EXPECT_EQ(vyr_camera_get(scene), first);
    EXPECT_EQ(vyr_camera_get(scene, "Side"), second);
    EXPECT_EQ(vyr_camera_get(scene, "nobody"), nullptr);
    EXPECT_TRUE(vyr_camera_use(scene, "Side"));
    EXPECT_EQ(vyr_camera_get(scene), second);
    EXPECT_FALSE(vyr_camera_use(scene, "nobody"));
    EXPECT_FALSE(vyr_camera_use(scene, nullptr));
    EXPECT_EQ(vyr_camera_get(scene), second) << "a failed switch keeps the camera";
}

// ------------------------------------------------------------ plug-ins

class PluginInstall : public testing::Test {
protected:
    void SetUp() override
    {
        m_library = vyr_init();
        // Loading looks in the folder the application path names, so it is pointed at the build's
        // output, where the plug-in files lie.
        vyr_application_path_set(nullptr, testsupport::binaryDir().c_str());
    }
    // Plug-in objects go with their scenes, before the plug-ins unload.
    void TearDown() override
    {
        m_scenes.clear();
        vyr_exit(m_library);
    }
    // The returned pointer is borrowed: the scene belongs to m_scenes and lives until TearDown.
    // The vector holds owning pointers, so growing it for a second scene does not move or destroy
    // the first.
    vyrScene *newScene(bool cube = false)
    {
        m_scenes.emplace_back(cube ? new CubeScene : new Scene);
        return *m_scenes.back();
    }

    vyrLibrary *m_library = nullptr;
    std::vector<std::unique_ptr<Scene>> m_scenes;
};

TEST_F(PluginInstall, InstallEverythingTheFacadeNeeds)
{
    vyrScene *scene = newScene();
    // Opened before the two installs and read at the end of the test, so a message from either of
    // them, or from the lookups that follow, fails the test.
    testsupport::MessageCapture capture;
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrglobillum.so", false)) << capture.all();
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrappm.so", false)) << capture.all();
    for (const char *name : {"globillum", "realtime_rtrt", "custom_rtrt", "appm"}) {
        vyrIllum_api *module = vyr_find_illum_api(scene, name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_STREQ(module->name(), name);
        // With native settings a module can be run by the tracer itself. A module without them,
        // like TestModule, is called for the camera rays instead.
        EXPECT_NE(module->native(), nullptr) << name;
    }
    for (const char *name : {"rtrt", "progressive", "adaptive_progressive"}) {
        vyrImage_sampler *sampler = vyr_find_image_sampler(scene, name);
        ASSERT_NE(sampler, nullptr) << name;
        EXPECT_STREQ(sampler->name(), name);
    }
    ASSERT_TRUE(vyr_use_renderer(scene, "globillum"));
    EXPECT_EQ(vyr_get_illum_api(scene), vyr_find_illum_api(scene, "globillum"));
    // Selecting the renderer set both halves in one call, the module and the sampler that belongs
    // with it.
    EXPECT_EQ(vyr_get_image_sampler(scene), vyr_find_image_sampler(scene, "rtrt"));
    // The real-time module follows the scene's trace depth; the others fix
    // their own.
    EXPECT_LT(vyr_find_illum_api(scene, "realtime_rtrt")->native()->max_depth, 0);
    EXPECT_GT(vyr_find_illum_api(scene, "custom_rtrt")->native()->max_depth,
              vyr_find_illum_api(scene, "globillum")->native()->max_depth);
    EXPECT_EQ(capture.messages().size(), 0u) << capture.all();
}

TEST_F(PluginInstall, InstalledOncePerScene)
{
    vyrScene *scene = newScene();
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrglobillum.so", false));
    vyrIllum_api *module = vyr_find_illum_api(scene, "globillum");
    vyrImage_sampler *sampler = vyr_find_image_sampler(scene, "rtrt");
    // The repeat reports success, yet the module and sampler found afterwards are the same
    // objects. A caller may therefore ask for a plug-in without checking whether the scene has it.
    EXPECT_TRUE(vyr_load_shared_library(scene, "vyrglobillum.so", false));
    EXPECT_EQ(vyr_find_illum_api(scene, "globillum"), module) << "a second load installs nothing";
    EXPECT_EQ(vyr_find_image_sampler(scene, "rtrt"), sampler);

    // The record of what is installed is kept for each scene. The library is already loaded by
    // now, but a new scene still gets objects of its own.
    vyrScene *other = newScene();
    ASSERT_TRUE(vyr_load_shared_library(other, "vyrglobillum.so", false));
    EXPECT_NE(vyr_find_illum_api(other, "globillum"), nullptr);
    EXPECT_NE(vyr_find_illum_api(other, "globillum"), module) << "every scene gets its own";
}

TEST_F(PluginInstall, MissingPlugins)
{
    vyrScene *scene = newScene();
    {
        testsupport::MessageCapture capture;
        // With true as the last argument a missing file is a quiet false; with false the same miss
        // also reports one error that names the file.
        EXPECT_FALSE(vyr_load_shared_library(scene, "vyrgpupt.so", true));
        EXPECT_EQ(capture.messages().size(), 0u) << capture.all();
    }
    {
        testsupport::MessageCapture capture;
        EXPECT_FALSE(vyr_load_shared_library(scene, "vyrgpupt.so", false));
        EXPECT_EQ(capture.count(VYR_MSG_ERROR, "vyrgpupt.so"), 1) << capture.all();
    }
    {
        // Loads, but has no install entry.
        testsupport::MessageCapture capture;
        // The quiet flag covers only a file that is missing. One that loads but lacks the entry
        // point is reported even so, and the message names the entry.
        EXPECT_FALSE(vyr_load_shared_library(scene, "testplugin.so", true));
        EXPECT_EQ(capture.count(VYR_MSG_ERROR, "vyr_plugin_install"), 1) << capture.all();
    }
    testsupport::MessageCapture capture;
    // A null scene or a null name gives false rather than a crash; the capture takes up whatever
    // is reported.
    EXPECT_FALSE(vyr_load_shared_library(nullptr, "vyrappm.so", false));
    EXPECT_FALSE(vyr_load_shared_library(scene, nullptr, false));
}

TEST_F(PluginInstall, AppmOptions)
{
    vyrScene *scene = newScene();
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrappm.so", false));
    vyrIllum_api *appm = vyr_find_illum_api(scene, "appm");
    ASSERT_NE(appm, nullptr);
    // A copy of the settings, not the pointer: set_options changes what native() shows, and the
    // checks below need the values from before.
    const vyrIllum_native product = *appm->native();
    vyrIllum_val value;
    value.i = 1;
    // The result is 1 for an option the module knows and 0 for one it does not, as the last check
    // shows with the value 7.
    EXPECT_EQ(appm->set_options(scene, VYR_ILLUM_INTERIOR, value), 1);
    EXPECT_GT(appm->native()->max_depth, vyr_scene_options(scene)->trace_depth);
    EXPECT_GT(appm->native()->roulette_depth, product.roulette_depth);
    value.i = 0;
    EXPECT_EQ(appm->set_options(scene, VYR_ILLUM_ENV_SAMPLER, value), 1);
    EXPECT_FALSE(appm->native()->env_importance);
    // Turning the interior option off must bring back the first max_depth without touching the
    // environment option, which was switched off in between.
    EXPECT_EQ(appm->set_options(scene, VYR_ILLUM_INTERIOR, value), 1);
    EXPECT_EQ(appm->native()->max_depth, product.max_depth);
    EXPECT_FALSE(appm->native()->env_importance) << "the two options are independent";
    EXPECT_EQ(appm->set_options(scene, vyrIllum_option(7), value), 0);
}

TEST_F(PluginInstall, ModulesLightMissesWithTheCameraEnvironment)
{
    vyrScene *scene = newScene(true);
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrglobillum.so", false));
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrappm.so", false));
    vyrCamera *camera = vyr_camera_get(scene);
    ASSERT_NE(camera, nullptr);
    vyrShader *environment = camera->environment_shader;
    ASSERT_NE(environment, nullptr);
    vyrRay ray;
    ray.scene = scene;
    ray.direction = vyrVector(0, 1, 0);
    // Each round has to leave the camera as it found it, because all four modules share it: the
    // shader is taken off for the black case and put back at the end.
    for (const char *name : {"globillum", "realtime_rtrt", "custom_rtrt", "appm"}) {
        vyrIllum_api *module = vyr_find_illum_api(scene, name);
        module->init(scene);
        // Starts at -1, a value that neither expected colour contains, so a module that returns 1
        // without writing the colour fails.
        vyrColor c(-1.f);
        EXPECT_EQ(module->compute_environment(&c, &ray), 1) << name;
        EXPECT_FLOAT_EQ(c.r, 0.55f) << name;
        EXPECT_FLOAT_EQ(c.b, 0.95f) << name;
        camera->environment_shader = nullptr;
        EXPECT_EQ(module->compute_environment(&c, &ray), 1) << name;
        EXPECT_EQ(c.r + c.g + c.b, 0.f) << name << ": black without an environment";
        camera->environment_shader = environment;
    }
}

TEST_F(PluginInstall, NativeModuleTakesTheScenesTraceDepth)
{
    // Depth 0 sees emitters and the environment only: the unlit ground turns
    // black.
    vyrScene *scene = newScene(true);
    ASSERT_TRUE(vyr_load_shared_library(scene, "vyrglobillum.so", false));
    // This module has no depth of its own, so the scene's trace_depth decides; the others would
    // ignore the change made in the loop.
    vyr_set_illum_api(scene, vyr_find_illum_api(scene, "realtime_rtrt"));
    float sums[2];
    for (int depth : {0, 4}) {
        vyr_scene_options(scene)->trace_depth = depth;
        // A new sampler for each depth, with the same seed and the same two passes, leaves the
        // depth as the only difference between the two sums.
        vyrProgressive_sampler sampler(fixedSeed(false));
        sampler.set_resolution(kWidth, kHeight);
        ASSERT_TRUE(sampler.begin(scene));
        renderPasses(sampler, scene, 1, 2);
        vyr::pt::FloatFrame frame;
        ASSERT_TRUE(sampler.frame_take(frame));
        // The lowest rows show the ground.
        float sum = 0;
        // Float frames run top row first, so the last four rows, 20 to 23, are the bottom of the
        // picture. Red alone is summed, which keeps alpha out of the black check.
        for (int y = kHeight - 4; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                sum += frame.rgba[(size_t(y) * kWidth + x) * 4];
        // Depth 0 goes to sums[0] and depth 4 to sums[1].
        sums[depth ? 1 : 0] = sum;
        sampler.end();
    }
    EXPECT_EQ(sums[0], 0.f);
    EXPECT_GT(sums[1], 0.f);
}

// ------------------------------------------------------------ samplers

class Samplers : public testing::Test {
protected:
    // Sets the size before begin, so the first pass already has it. The progressive and adaptive
    // samplers come through here too, as both derive from vyrRtrt_sampler.
    void begin(vyrRtrt_sampler &sampler)
    {
        sampler.set_resolution(kWidth, kHeight);
        ASSERT_TRUE(sampler.begin(m_scene));
    }

    // The picture a new sampler gives of the scene as it is now.
    void renderFresh(vyr::pt::FloatFrame &built)
    {
        // The result can equal another sampler's picture only if that one used the same settings,
        // size and passes: seed 5, not interactive, kWidth by kHeight, passes 1 and 2.
        vyrRtrt_sampler fresh(fixedSeed(false));
        begin(fresh);
        renderPasses(fresh, m_scene, 1, 2);
        ASSERT_TRUE(fresh.frame_take(built));
        fresh.end();
    }

    // Compares addresses, not contents: an equal copy would mean that the meshes or their BVHs
    // were built again. The loop covers the two meshes of the cube scene.
    static void expectMeshesShared(const vyrTrace_world &before, const vyrTrace_world &after)
    {
        for (uint32_t mesh = 0; mesh < 2; ++mesh) {
            EXPECT_EQ(&after.world->mesh(mesh), &before.world->mesh(mesh)) << "meshes shared";
            EXPECT_EQ(after.world->accel().meshScene(mesh), before.world->accel().meshScene(mesh)) << "BVHs shared";
        }
    }

    CubeScene m_scene;
};

TEST_F(Samplers, ImageBlocksInTheScenesFormat)
{
    vyrRtrt_sampler sampler(fixedSeed(true));
    vyrImage_block block;
    EXPECT_FALSE(sampler.image_get(&block)) << "no frame yet";
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 3);

    // Bytes for a pixel are the channels times the size of one: 3 * 1, 4 * 1, 3 * 4 and 4 * 4. In
    // the last format a block of 32 by 24 pixels takes 768 * 16 = 12288 bytes.
    const struct {
        bool rgba, isFloat;
        uint32_t flags;
        size_t pixelBytes;
    } formats[] = {
        {false, false, 0u, 3},
        {true, false, VYR_IMAGE_BLOCK_RGBA, 4},
        {false, true, VYR_IMAGE_BLOCK_FLOAT, 12},
        {true, true, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT, 16},
    };
    vyrScene_options *options = vyr_scene_options(m_scene);
    for (const auto &format : formats) {
        SCOPED_TRACE(format.flags);
        options->realtime_rgba = format.rgba;
        options->realtime_float = format.isFloat;
        // As the facade's handlers do after changing the options.
        sampler.mark_changed();
        // No pass runs between the change of options and this call, so a frame already rendered is
        // handed out in the new layout.
        vyrImage_block block;
        ASSERT_TRUE(sampler.image_get(&block));
        ASSERT_NE(block.pixels, nullptr);
        EXPECT_EQ(block.width, kWidth);
        EXPECT_EQ(block.height, kHeight);
        EXPECT_EQ(block.flags, format.flags);
        const size_t bytes = size_t(kWidth) * kHeight * format.pixelBytes;
        // Kept apart from the block, to be compared with it after the next pass has rendered.
        const std::vector<uint8_t> copy(static_cast<uint8_t *>(block.pixels),
                                        static_cast<uint8_t *>(block.pixels) + bytes);
        EXPECT_NE(std::count(copy.begin(), copy.end(), 0), std::ptrdiff_t(bytes)) << "not all black";

        // Handed out pixels stay while further frames render.
        renderPasses(sampler, m_scene, 4, 4);
        EXPECT_EQ(std::memcmp(copy.data(), block.pixels, bytes), 0);

        // Keeps the pixel pointer that the release below clears in block. Releasing block again
        // then passes null, and releasing this copy passes a pointer that is already back; both
        // must be accepted without a second free.
        vyrImage_block copyOfBlock = block;
        EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));
        EXPECT_EQ(block.pixels, nullptr);
        EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));
        EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &copyOfBlock, nullptr))
            << "a block back twice is freed once";
    }
    // No new frame: the last one again.
    vyr::pt::Frame8 frame;
    // Taking the 8-bit frame must not use it up for image_get, which goes on handing out the last
    // picture.
    ASSERT_TRUE(sampler.frame_take8(frame));
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(sampler.image_get(&block)) << again;
        EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));
    }
    sampler.end();
}

// Blocks go to GL as they are: bottom row first, where the frames run top
// to bottom.
TEST_F(Samplers, ImageBlocksRunBottomRowFirst)
{
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 2);
    vyr::pt::FloatFrame floats;
    vyr::pt::Frame8 bytes;
    // Both forms are taken from the same pass, so each can serve as the reference for the blocks
    // of its own type.
    ASSERT_TRUE(sampler.frame_take(floats));
    ASSERT_TRUE(sampler.frame_take8(bytes));
    vyrScene_options *options = vyr_scene_options(m_scene);
    for (const bool isFloat : {true, false}) {
        SCOPED_TRACE(isFloat);
        options->realtime_rgba = true;
        options->realtime_float = isFloat;
        sampler.mark_changed();
        vyrImage_block block;
        ASSERT_TRUE(sampler.image_get(&block));
        ASSERT_EQ(block.width, kWidth);
        ASSERT_EQ(block.height, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Row y of the block is row kHeight - 1 - y of the frame. The block's row 0 is
                    // the frame's row 23, so value 0 is compared with value 23 * 32 * 4 = 2944.
                    // The loop over c stops at 3, leaving alpha out.
                    const size_t inBlock = (size_t(y) * kWidth + x) * 4 + c;
                    const size_t inFrame = (size_t(kHeight - 1 - y) * kWidth + x) * 4 + c;
                    if (isFloat)
                        ASSERT_EQ(static_cast<const float *>(block.pixels)[inBlock], floats.rgba[inFrame]) << x << "," << y;
                    else
                        ASSERT_EQ(static_cast<const uint8_t *>(block.pixels)[inBlock], bytes.rgba[inFrame]) << x << "," << y;
                }
        sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr);
    }
    sampler.end();
}

// A lent frame is the sampler's own, top row first; it stays as it was
// while newer frames render (one of another size among them), and its
// storage is written again only once it is back.
TEST_F(Samplers, ALentFrameStaysUntilItComesBack)
{
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    vyrScene_options *options = vyr_scene_options(m_scene);
    options->realtime_rgba = true;
    options->realtime_float = true;
    sampler.mark_changed();
    renderPasses(sampler, m_scene, 1, 2);
    vyr::pt::FloatFrame floats;
    ASSERT_TRUE(sampler.frame_take(floats));
    vyrImage_block first, second;
    // The flags work both ways: going in they say what the reader accepts, coming out they say
    // what it got.
    first.flags = second.flags = VYR_IMAGE_BLOCK_LENT;
    ASSERT_TRUE(sampler.image_get(&first));
    ASSERT_TRUE(sampler.image_get(&second)) << "the same frame, lent twice";
    EXPECT_EQ(first.flags, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_LENT);
    // One address for both loans shows that nothing was copied, and so the storage must stay
    // untouched until both are back.
    EXPECT_EQ(first.pixels, second.pixels);
    const size_t floatCount = size_t(kWidth) * kHeight * 4;
    ASSERT_EQ(floats.rgba.size(), floatCount);
    EXPECT_EQ(std::memcmp(first.pixels, floats.rgba.data(), floatCount * sizeof(float)), 0) << "top row first";

    // Both loans have the same pixel address, so a block returned twice could be taken for the
    // return of the second loan. The copy releases the first loan again to show that the second
    // one survives it.
    const vyrImage_block copyOfFirst = first;
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &first, nullptr));
    EXPECT_EQ(first.pixels, nullptr);
    vyrImage_block again = copyOfFirst;
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &again, nullptr))
        << "a copy of a block back is ignored";
    renderPasses(sampler, m_scene, 3, 6);
    // A change of size is the harder case: the sampler needs storage for 16 by 12 pixels while the
    // loan still holds a frame of 32 by 24.
    sampler.set_resolution(kWidth / 2, kHeight / 2);
    renderPasses(sampler, m_scene, 1, 3);
    EXPECT_EQ(std::memcmp(second.pixels, floats.rgba.data(), floatCount * sizeof(float)), 0)
        << "the second loan still holds the frame";

    vyrImage_block copied;
    ASSERT_TRUE(sampler.image_get(&copied));
    EXPECT_EQ(copied.flags & VYR_IMAGE_BLOCK_LENT, 0u) << "lent only when asked";
    EXPECT_EQ(copied.width, kWidth / 2);
    sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &copied, nullptr);
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &second, nullptr));
    // With all loans back, further passes must render and hand out frames as usual.
    renderPasses(sampler, m_scene, 4, 8);
    ASSERT_TRUE(sampler.frame_take(floats));
    EXPECT_EQ(floats.width, kWidth / 2);
    sampler.end();
}

// A view that asks for half floats is lent the float frame until the next
// pass, then half frames: the same picture at half precision, bottom row
// first, held as lent floats are. A float reader meanwhile gets a copy at
// that precision, and the float frames again once it asks for them.
TEST_F(Samplers, AHalfReaderIsLentHalfFramesFromTheNextPass)
{
    vyrScene_options *options = vyr_scene_options(m_scene);
    options->realtime_rgba = true;
    options->realtime_float = true;
    // Two samplers with the same seed and passes hold the same picture. The twin is read as floats
    // throughout, which gives the full-precision reference for what the view hands out.
    vyrRtrt_sampler view(fixedSeed(true)), twin(fixedSeed(true));
    for (vyrRtrt_sampler *s : {&view, &twin}) {
        begin(*s);
        s->mark_changed();
        renderPasses(*s, m_scene, 1, 2);
    }
    vyr::pt::FloatFrame floats;
    ASSERT_TRUE(twin.frame_take(floats));
    const size_t values = size_t(kWidth) * kHeight * 4, row = size_t(kWidth) * 4;
    // Captures floats by reference, so after each frame_take into it the helper speaks of the new
    // picture. Rows count from the top here, as in the frame.
    auto halfOfTwin = [&](size_t y, size_t i) { return vyr::pt::halfFromFloat(floats.rgba[y * row + i]); };

    vyrImage_block block;
    block.flags = VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF;
    // The pass is already rendered in floats, so the request is met with those. Asking for halves
    // is what makes the next pass write them.
    ASSERT_TRUE(view.image_get(&block));
    EXPECT_EQ(block.flags, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_LENT);
    EXPECT_EQ(std::memcmp(block.pixels, floats.rgba.data(), values * sizeof(float)), 0);
    EXPECT_TRUE(view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));

    renderPasses(view, m_scene, 3, 3);
    renderPasses(twin, m_scene, 3, 3);
    ASSERT_TRUE(twin.frame_take(floats));
    vyrImage_block half;
    half.flags = VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF;
    ASSERT_TRUE(view.image_get(&half));
    EXPECT_EQ(half.flags, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF);
    ASSERT_EQ(half.width, kWidth);
    ASSERT_EQ(half.height, kHeight);
    const auto *halves = static_cast<const uint16_t *>(half.pixels);
    size_t wrong = 0;
    // The half block runs bottom row first, so the twin's row 0 is looked up in row 23.
    // Differences are counted and checked once, since a check on each of the 3072 values could
    // flood the output.
    for (size_t y = 0; y < size_t(kHeight); ++y)
        for (size_t i = 0; i < row; ++i)
            wrong += halves[(kHeight - 1 - y) * row + i] != halfOfTwin(y, i);
    EXPECT_EQ(wrong, 0u);

    // Held while passes render: never written.
    const std::vector<uint16_t> held(halves, halves + values);
    renderPasses(view, m_scene, 4, 5);
    renderPasses(twin, m_scene, 4, 5);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), halves));
    ASSERT_TRUE(twin.frame_take(floats));
    vyr::pt::FloatFrame taken;
    // The floats come from the half picture, so they equal the twin's values only after a trip
    // through half precision, which is what the comparison below applies. The serial shows that it
    // is still the same pass.
    ASSERT_TRUE(view.frame_take(taken)) << "a float take of a half picture";
    ASSERT_EQ(taken.rgba.size(), values);
    wrong = 0;
    for (size_t y = 0; y < size_t(kHeight); ++y)
        for (size_t i = 0; i < row; ++i)
            wrong += taken.rgba[y * row + i] != vyr::pt::floatFromHalf(halfOfTwin(y, i));
    EXPECT_EQ(wrong, 0u) << "top row first";
    EXPECT_EQ(taken.info.serial, floats.info.serial);

    // Asks for a loan but does not accept halves. The sampler has no float frame to lend, so it
    // converts one into a copy and leaves the lent flag out of the answer.
    vyrImage_block copy;
    copy.flags = VYR_IMAGE_BLOCK_LENT;
    ASSERT_TRUE(view.image_get(&copy));
    EXPECT_EQ(copy.flags, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT) << "not lent: a copy";
    wrong = 0;
    for (size_t y = 0; y < size_t(kHeight); ++y)
        for (size_t i = 0; i < row; ++i)
            wrong += static_cast<const float *>(copy.pixels)[(kHeight - 1 - y) * row + i] !=
                     vyr::pt::floatFromHalf(halfOfTwin(y, i));
    EXPECT_EQ(wrong, 0u) << "bottom row first";
    EXPECT_TRUE(view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &copy, nullptr));
    EXPECT_TRUE(view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &half, nullptr));

    // The reads above asked for floats, so this pass writes float frames again and the block can
    // be a real loan, top row first and equal to the twin bit for bit.
    renderPasses(view, m_scene, 6, 6);
    renderPasses(twin, m_scene, 6, 6);
    ASSERT_TRUE(twin.frame_take(floats));
    block.flags = VYR_IMAGE_BLOCK_LENT;
    ASSERT_TRUE(view.image_get(&block));
    EXPECT_EQ(block.flags, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_LENT);
    EXPECT_EQ(std::memcmp(block.pixels, floats.rgba.data(), values * sizeof(float)), 0) << "full precision again";
    EXPECT_TRUE(view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));
    view.end();
    twin.end();
}

// A reader told before the first pass: no float frame is made at all.
TEST_F(Samplers, AHalfReaderToldAheadGetsAHalfFirstFrame)
{
    vyrScene_options *options = vyr_scene_options(m_scene);
    options->realtime_rgba = true;
    options->realtime_float = true;
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    sampler.mark_changed();
    int32_t halves = 1;
    // Announces the reader before any pass has run. Without this the first frame would be in
    // floats, as in the test above, and only the second in halves.
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_HALF_READER, &halves, nullptr));
    renderPasses(sampler, m_scene, 1, 1);
    vyrImage_block block;
    block.flags = VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF;
    ASSERT_TRUE(sampler.image_get(&block));
    EXPECT_NE(block.flags & VYR_IMAGE_BLOCK_HALF, 0u);
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));
    // Zero withdraws the announcement, and the next pass is back to floats.
    halves = 0;
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_HALF_READER, &halves, nullptr));
    renderPasses(sampler, m_scene, 2, 2);
    block.flags = VYR_IMAGE_BLOCK_LENT;
    ASSERT_TRUE(sampler.image_get(&block));
    EXPECT_EQ(block.flags, VYR_IMAGE_BLOCK_RGBA | VYR_IMAGE_BLOCK_FLOAT | VYR_IMAGE_BLOCK_LENT);
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr));
    sampler.end();
}

// The view's half picture is a second copy of the picture on screen once
// the view uploaded it: back from the view, and with nobody else to read
// it, its pages go until the next pass writes the next picture on fresh
// ones. A float take still to come, or a second loan out, keeps it; a
// reader that says it is the only one stands for the float take.
TEST_F(Samplers, AHalfPictureBackFromItsOnlyReaderGivesItsPagesBack)
{
    // Big enough for pages of its own: 1 MiB of halves.
    constexpr int kW = 512, kH = 256;
    const size_t values = size_t(kW) * kH * 4, bytes = values * sizeof(uint16_t);
    vyrScene_options *options = vyr_scene_options(m_scene);
    options->realtime_rgba = true;
    options->realtime_float = true;
    // Counts the pages of a range that are in memory. mincore writes one byte for each page and
    // its lowest bit says whether the page is resident; 1 MiB in pages of 4096 bytes needs 256 of
    // them. The address must lie on a page boundary or the call fails. A failure returns the
    // largest size_t, which cannot be mistaken for 0 pages.
    auto resident = [](const void *data, size_t n) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in((n + page - 1) / page);
        if (mincore(const_cast<void *>(data), n, in.data()) != 0)
            return size_t(-1);
        return size_t(std::count_if(in.begin(), in.end(), [](unsigned char r) { return (r & 1u) != 0; }));
    };
    // The pages go when the float form is accounted for, by a take or by an only reader, and no
    // second loan is out. That holds for the first and fourth rows: true and none out, twice. The
    // second row lacks the float take, and the third and fifth still have a loan.
    const struct {
        const char *name;
        bool floatTaken, secondLoan, onlyReader;
    } cases[] = {
        {"the view alone had it", true, false, false},
        {"its float take still to come", false, false, false},
        {"lent a second time", true, true, false},
        {"lent to its only reader", false, false, true},
        {"its only reader lent it twice", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vyrRtrt_sampler view(fixedSeed(true)), twin(fixedSeed(true));
        int32_t halves = 1;
        for (vyrRtrt_sampler *s : {&view, &twin}) {
            s->set_resolution(kW, kH);
            ASSERT_TRUE(s->begin(m_scene));
            s->mark_changed();
            ASSERT_TRUE(s->query(vyrRtrt_sampler::QUERY_HALF_READER, &halves, nullptr));
            renderPasses(*s, m_scene, 1, 1);
        }
        if (c.floatTaken) {
            // Uses up the float form without fetching pixels, which stands for a float reader that
            // has had its frame.
            ASSERT_TRUE(view.frame_consume(true));
        }
        vyrImage_block first, second;
        first.flags = second.flags =
            VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF | (c.onlyReader ? VYR_IMAGE_BLOCK_ONLY_READER : 0u);
        ASSERT_TRUE(view.image_get(&first));
        ASSERT_NE(first.flags & VYR_IMAGE_BLOCK_HALF, 0u);
        ASSERT_EQ(size_t(first.width) * first.height * 4, values);
        const auto *pixels = static_cast<const uint16_t *>(first.pixels);
        // Copied before the release, because the pages behind pixels may be given back by it.
        const std::vector<uint16_t> picture(pixels, pixels + values);
        if (c.secondLoan) {
            ASSERT_TRUE(view.image_get(&second));
        }
        EXPECT_TRUE(view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &first, nullptr));

        const bool floatHad = c.floatTaken || c.onlyReader;
        const bool gone = floatHad && !c.secondLoan;
        // The pointer now serves only as an address to ask about; reading through it would no
        // longer be allowed. The range has to stay mapped, though, since mincore fails on an
        // unmapped one.
        EXPECT_EQ(resident(pixels, bytes) == 0, gone) << resident(pixels, bytes) << " pages resident";
        vyrImage_block again;
        again.flags = VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF;
        vyrImage_block copy;
        // Once the pages are gone there is no picture to hand out, neither as a loan nor as a
        // converted copy, until the next pass has run.
        EXPECT_EQ(view.image_get(&again), !gone);
        EXPECT_EQ(view.image_get(&copy), !gone) << "a float copy of it";
        if (!gone) {
            EXPECT_TRUE(std::equal(picture.begin(), picture.end(), static_cast<const uint16_t *>(again.pixels)));
        }
        vyr::pt::FloatFrame taken;
        // An only reader counts as having had the float form, so the take gives nothing even in
        // the rows where no float take was made.
        EXPECT_EQ(view.frame_take(taken), !floatHad);
        if (!floatHad) {
            ASSERT_EQ(taken.rgba.size(), values);
            size_t wrong = 0;
            for (size_t y = 0; y < size_t(kH); ++y)
                for (size_t i = 0; i < size_t(kW) * 4; ++i)
                    wrong += taken.rgba[y * kW * 4 + i] != vyr::pt::floatFromHalf(picture[(kH - 1 - y) * kW * 4 + i]);
            EXPECT_EQ(wrong, 0u) << "the floats of the picture lent";
        }
        // Blocks that were refused or never asked for keep null pixels and are skipped; the rest
        // must go back before the next pass is compared.
        for (vyrImage_block *b : {&again, &copy, &second})
            if (b->pixels)
                view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, b, nullptr);

        // The next pass's picture, whole, as a twin that kept every page.
        renderPasses(view, m_scene, 2, 2);
        renderPasses(twin, m_scene, 2, 2);
        vyrImage_block next, twins;
        next.flags = twins.flags = VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF;
        ASSERT_TRUE(view.image_get(&next));
        ASSERT_TRUE(twin.image_get(&twins));
        ASSERT_EQ(next.width, twins.width);
        EXPECT_EQ(std::memcmp(next.pixels, twins.pixels, bytes), 0);
        view.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &next, nullptr);
        twin.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &twins, nullptr);
        view.end();
        twin.end();
    }
}

TEST_F(Samplers, FramesTakenWhileRendering)
{
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, lent{0}, halves{0}, torn{0};
    // Reads in a loop while the main thread renders, so that loans, copies and frame takes overlap
    // with passes, a change of format and a change of size. Results go into atomics, and the main
    // thread checks them after the join.
    std::thread reader([&] {
        vyr::pt::Frame8 frame;
        for (int n = 0; !done.load(); ++n) {
            vyrImage_block block;
            // Two blocks in three lent, of floats or of half floats: held a
            // while as the view holds them for its upload, and never
            // written meanwhile.
            const uint32_t asked[] = {0u, VYR_IMAGE_BLOCK_LENT, VYR_IMAGE_BLOCK_LENT | VYR_IMAGE_BLOCK_HALF};
            block.flags = asked[n % 3];
            if (sampler.image_get(&block)) {
                const auto *pixels = static_cast<const uint8_t *>(block.pixels);
                // Half is tested first because a half block carries the float flag as well. A
                // pixel then takes 4 * 2 = 8 bytes, against 16 in floats and 3 in the layout used
                // before pass 4.
                const size_t bytes = size_t(block.width) * block.height *
                                     (block.flags & VYR_IMAGE_BLOCK_HALF    ? 4 * sizeof(uint16_t)
                                      : block.flags & VYR_IMAGE_BLOCK_FLOAT ? 4 * sizeof(float)
                                                                            : 3);
                if (block.flags & VYR_IMAGE_BLOCK_HALF)
                    halves.fetch_add(1);
                // A snapshot, a short hold and a comparison: a difference means that a pass wrote
                // into a block still in the reader's hands.
                const std::vector<uint8_t> before(pixels, pixels + bytes);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (std::memcmp(before.data(), pixels, bytes) != 0)
                    torn.fetch_add(1);
                (block.flags & VYR_IMAGE_BLOCK_LENT ? lent : blocks).fetch_add(1);
                sampler.query(vyrRtrt_sampler::QUERY_RELEASE_BLOCK, &block, nullptr);
            }
            sampler.frame_take8(frame);
            sampler.skip_frame(false);
        }
    });
    vyrScene_options *options = vyr_scene_options(m_scene);
    // Until the reader had each kind of block (a bounded wait).
    auto allKinds = [&] { return blocks.load() > 0 && lent.load() > 0 && halves.load() > 0; };
    // At least 12 passes, then on until the reader has had all three kinds, with 2000 as the limit
    // so that a failure ends the test instead of hanging it. The number handed to render_frame
    // stops at 12, and it is 1 for the sixth pass, where the new size starts the picture over.
    for (int pass = 1; pass <= 12 || (pass <= 2000 && !allKinds()); ++pass) {
        if (pass == 4) {
            // The view's layout from here on: float frames, which are lent.
            options->realtime_rgba = true;
            options->realtime_float = true;
            sampler.mark_changed();
        }
        if (pass == 6)
            sampler.set_resolution(kWidth / 2, kHeight / 2);
        EXPECT_TRUE(sampler.render_frame(m_scene, pass == 6 ? 1 : std::min(pass, 12)));
    }
    // Set before the join, as the reader leaves its loop only when it sees this; end follows the
    // join, so no read meets a sampler that has ended.
    done = true;
    reader.join();
    sampler.end();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(lent.load(), 0);
    EXPECT_GT(halves.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "a frame changed while it was held";
}

// A waiter that passes no frame takes the frame of one form without its
// pixels; the other form stays new.
TEST_F(Samplers, AFrameIsConsumedWithoutItsPixels)
{
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    // The argument picks the form: false for the 8-bit frame, true for the float one. Before the
    // first pass there is nothing to consume.
    EXPECT_FALSE(sampler.frame_consume(false));
    renderPasses(sampler, m_scene, 1, 1);
    EXPECT_TRUE(sampler.frame_consume(false));
    EXPECT_FALSE(sampler.frame_consume(false));
    vyr::pt::Frame8 frame8;
    EXPECT_FALSE(sampler.frame_take8(frame8));
    vyr::pt::FloatFrame frame;
    // The 8-bit form has been used up, but the float form of the same pass is still new. Once it
    // is taken, consuming it fails in turn.
    EXPECT_TRUE(sampler.frame_take(frame));
    EXPECT_EQ(frame.width, kWidth);
    EXPECT_FALSE(sampler.frame_consume(true));
    renderPasses(sampler, m_scene, 2, 2);
    EXPECT_TRUE(sampler.frame_consume(true));
    EXPECT_TRUE(sampler.frame_take8(frame8));
    sampler.end();
}

TEST_F(Samplers, QueriesAndSkippedFrames)
{
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 3);
    int32_t samples = 0;
    EXPECT_TRUE(sampler.query(vyrRtrt_sampler::QUERY_SAMPLES, &samples, nullptr));
    // Without the interactive start each of the three passes adds one sample.
    EXPECT_EQ(samples, 3);
    // An unknown query number and a null result pointer both give false.
    EXPECT_FALSE(sampler.query(99, &samples, nullptr));
    EXPECT_FALSE(sampler.query(vyrRtrt_sampler::QUERY_SAMPLES, nullptr, nullptr));

    // Skipping drops the frame already rendered and those of the passes that continue it, so pass
    // 4 renders but offers nothing. Pass 1 starts a new picture and ends the skip, and the single
    // sample shows that the earlier ones were not carried over.
    sampler.skip_frame(true);
    vyr::pt::FloatFrame frame;
    vyrImage_block block;
    EXPECT_FALSE(sampler.frame_take(frame));
    EXPECT_FALSE(sampler.image_get(&block));
    renderPasses(sampler, m_scene, 4, 4);
    EXPECT_FALSE(sampler.frame_take(frame)) << "skipped until the next pass 1";
    sampler.set_resolution(kWidth / 2, kHeight / 2);
    renderPasses(sampler, m_scene, 1, 1);
    ASSERT_TRUE(sampler.frame_take(frame));
    EXPECT_EQ(frame.width, kWidth / 2);
    EXPECT_EQ(frame.info.samples, 1u);
    sampler.end();
}

TEST_F(Samplers, ProgressiveIsFullResolutionFromThePassOne)
{
    vyrRtrt_sampler rtrt(fixedSeed(true));
    vyrProgressive_sampler progressive(fixedSeed(true));
    EXPECT_STREQ(rtrt.name(), "rtrt");
    EXPECT_STREQ(progressive.name(), "progressive");
    // Both samplers get interactive settings. The first then begins with blocks 4 pixels wide and
    // no full sample, while the progressive one ignores that start and has one sample for each
    // pixel after pass 1. The frame has its full width in both cases.
    const struct {
        vyrRtrt_sampler *sampler;
        uint32_t blockSize;
        uint32_t samples;
    } cases[] = {{&rtrt, 4, 0}, {&progressive, 1, 1}};
    for (const auto &c : cases) {
        begin(*c.sampler);
        renderPasses(*c.sampler, m_scene, 1, 1);
        vyr::pt::FloatFrame frame;
        ASSERT_TRUE(c.sampler->frame_take(frame));
        EXPECT_EQ(frame.width, kWidth) << c.sampler->name();
        EXPECT_EQ(frame.info.blockSize, c.blockSize) << c.sampler->name();
        EXPECT_EQ(frame.info.samples, c.samples) << c.sampler->name();
        c.sampler->end();
    }
}

TEST_F(Samplers, RegionLeavesTheRestBlack)
{
    vyrProgressive_sampler sampler(fixedSeed(false));
    begin(sampler);
    // The bounds are x from, x to, y from, y to, with the end column left out: columns 0 to 15 are
    // rendered and 16 to 31 stay empty, alpha included.
    sampler.set_region(0, kWidth / 2, 0, kHeight);
    renderPasses(sampler, m_scene, 1, 2);
    vyr::pt::FloatFrame frame;
    ASSERT_TRUE(sampler.frame_take(frame));
    EXPECT_GT(channelSum(frame, 0, kWidth / 2), 0.f);
    EXPECT_EQ(channelSum(frame, kWidth / 2, kWidth), 0.f);

    sampler.set_region(0, 0, 0, 0);
    // The region changed, so the picture starts again from pass 1.
    renderPasses(sampler, m_scene, 1, 1);
    ASSERT_TRUE(sampler.frame_take(frame));
    EXPECT_GT(channelSum(frame, kWidth / 2, kWidth), 0.f) << "an empty region renders everything";
    sampler.end();
}

TEST_F(Samplers, AdaptiveEndsItsPasses)
{
    // Each set of limits changes the fields for one way of ending. Three samples end after pass 3.
    // Zero seconds are used up at once, but the first pass still renders, so 1. With a threshold
    // of 1e9 any change counts as calm; a change needs two passes to compare, so two calm ones are
    // reached with pass 3.
    vyrAdaptive_limits bySamples;
    bySamples.samples = 3;
    vyrAdaptive_limits byTime;
    byTime.seconds = 0;
    vyrAdaptive_limits byChange;
    byChange.threshold = 1e9;
    byChange.calmPasses = 2;
    byChange.minSamples = 2;
    const struct {
        const char *label;
        vyrAdaptive_limits limits;
        int passes;
    } cases[] = {{"samples", bySamples, 3}, {"time", byTime, 1}, {"converged", byChange, 3}};
    for (const auto &c : cases) {
        vyrAdaptive_sampler sampler(c.limits, fixedSeed(true));
        EXPECT_STREQ(sampler.name(), "adaptive_progressive");
        begin(sampler);
        renderPasses(sampler, m_scene, 1, c.passes);
        // The pass after the last is refused, and that is how a render loop learns that the
        // picture is finished.
        EXPECT_FALSE(sampler.render_frame(m_scene, c.passes + 1)) << c.label;
        EXPECT_TRUE(sampler.render_frame(m_scene, 1)) << c.label << ": pass 1 starts again";
        sampler.end();
    }
}

TEST_F(Samplers, ForeignModuleShadesEveryCameraRay)
{
    TestModule module("foreign");
    vyr_set_illum_api(m_scene, &module);
    vyrProgressive_sampler sampler(fixedSeed(false));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 2);
    // One call for each pixel in each pass: 2 * 32 * 24 = 1536.
    EXPECT_EQ(module.calls.load(), 2 * kWidth * kHeight);
    vyr::pt::FloatFrame frame;
    ASSERT_TRUE(sampler.frame_take(frame));
    EXPECT_FLOAT_EQ(frame.rgba[0], 0.25f);
    EXPECT_FLOAT_EQ(frame.rgba[2], 0.75f);

    // Takes effect at the next pass without a call to mark the scene as changed. The count stays
    // where it was, so no camera ray went to the module any more.
    vyr_set_illum_api(m_scene, nullptr);
    renderPasses(sampler, m_scene, 1, 1);
    EXPECT_EQ(module.calls.load(), 2 * kWidth * kHeight) << "without a module the tracer shades natively";
    sampler.end();
}

TEST_F(Samplers, TraceWorldPublishedWhileBegun)
{
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    // The test holds the world through the rebuild, so its address cannot be used again and the
    // comparison of pointers below is reliable.
    std::shared_ptr<const vyrTrace_world> world = vyr_scene_trace_world(m_scene);
    ASSERT_NE(world, nullptr);
    EXPECT_NE(world->world, nullptr);
    EXPECT_EQ(world->objects.size(), 2u);
    EXPECT_EQ(world->materials.size(), 2u);
    sampler.mark_changed();
    // mark_changed alone builds nothing; the next pass builds the new world and publishes it.
    renderPasses(sampler, m_scene, 1, 1);
    EXPECT_NE(vyr_scene_trace_world(m_scene), world) << "a rebuild publishes afresh";
    sampler.end();
    // end withdraws the world from the scene. Readers that hold it keep it alive, but new ones
    // find none until begin is called again.
    EXPECT_EQ(vyr_scene_trace_world(m_scene), nullptr);

    // A render loop begun again renders from its first pass.
    ASSERT_TRUE(sampler.begin(m_scene));
    EXPECT_TRUE(sampler.render_frame(m_scene, 1));
    EXPECT_NE(vyr_scene_trace_world(m_scene), nullptr);
    sampler.end();
}

// A camera change or a new size reaches the next frame without a new
// world: what was built, and the records picks read, stay, and the picture
// is the one a new build gives.
// The scene options' thread count holds from the world's build on: built
// on the default pool, the world would start threads the first pass then
// replaces. Later counts take effect at the next pass.
TEST_F(Samplers, TheWorldIsBuiltOnTheWorkersOfThePasses)
{
    vyr_scene_options(m_scene)->threads = 3;
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    // Read before any pass has run, so the 3 can come only from begin, which builds the world.
    EXPECT_EQ(sampler.threads(), 3);
    renderPasses(sampler, m_scene, 1, 2);
    EXPECT_EQ(sampler.threads(), 3);
    vyr_scene_options(m_scene)->threads = 2;
    renderPasses(sampler, m_scene, 3, 3);
    EXPECT_EQ(sampler.threads(), 2);
    sampler.end();
}

TEST_F(Samplers, CameraChangesAndSizesKeepTheBuiltWorld)
{
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 2);
    const std::shared_ptr<const vyrTrace_world> world = vyr_scene_trace_world(m_scene);
    ASSERT_NE(world, nullptr);

    vyrCamera *camera = vyr_camera_get(m_scene);
    ASSERT_NE(camera, nullptr);
    camera->fov *= 0.5f;
    // The narrower mark: mark_changed would rebuild the world here and fail the check on the
    // pointer below.
    sampler.mark_camera_changed();
    sampler.set_resolution(kWidth * 2, kHeight);
    renderPasses(sampler, m_scene, 1, 2);
    vyr::pt::FloatFrame followed;
    ASSERT_TRUE(sampler.frame_take(followed));
    // The same pointer, not just equal contents, shows that the new view and the width of 64 were
    // met without a build.
    EXPECT_EQ(vyr_scene_trace_world(m_scene), world) << "no rebuild";
    EXPECT_FALSE(vyr_scene_trace_world_stale(m_scene));
    sampler.end();

    // The reference picture, built from scratch with the changed camera. It sets the size itself,
    // since the begin helper would go back to kWidth.
    vyrRtrt_sampler fresh(fixedSeed(false));
    fresh.set_resolution(kWidth * 2, kHeight);
    ASSERT_TRUE(fresh.begin(m_scene));
    renderPasses(fresh, m_scene, 1, 2);
    vyr::pt::FloatFrame built;
    ASSERT_TRUE(fresh.frame_take(built));
    fresh.end();
    ASSERT_EQ(followed.width, kWidth * 2);
    EXPECT_EQ(followed.info.samples, built.info.samples);
    EXPECT_EQ(followed.rgba, built.rgba);
}

// An edit of the camera's environment alone (its turn, gamma or ground)
// builds the environment's tables again and keeps the meshes and their
// BVHs; the picture is the one a new build gives.
TEST_F(Samplers, EnvironmentEditsKeepTheBuiltMeshes)
{
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 2);
    const std::shared_ptr<const vyrTrace_world> before = vyr_scene_trace_world(m_scene);
    ASSERT_NE(before, nullptr);

    vyrShader *environment = vyr_camera_get(m_scene)->environment_shader;
    ASSERT_NE(environment, nullptr);
    vyrRay ray;
    ray.scene = m_scene;
    vyrMatrix turn;
    turn.rotate_deg(0, 120, 0);
    // The calls change the shader's own values, which the sampler does not notice. That is why it
    // has to be marked below.
    ASSERT_EQ(vyr_call_info_shader(&ray, environment, VYR_INFO_ENV_MATRIX, &turn), 1);
    float gamma[4] = {2.2f, 1.f, 0.f, 1.f};
    ASSERT_EQ(vyr_call_info_shader(&ray, environment, VYR_INFO_ENV_GAMMA, gamma), 1);
    // As the registry tells the samplers of the scene.
    sampler.mark_environment_changed();
    // Stale from the mark until the next pass has published the new world.
    EXPECT_TRUE(vyr_scene_trace_world_stale(m_scene));
    renderPasses(sampler, m_scene, 1, 2);
    const std::shared_ptr<const vyrTrace_world> after = vyr_scene_trace_world(m_scene);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->world, before->world) << "a world with the new environment";
    EXPECT_FALSE(vyr_scene_trace_world_stale(m_scene));
    // The records still name the same scene objects, so a pick gives the same answers as before
    // the edit.
    EXPECT_EQ(after->objects, before->objects);
    for (uint32_t mesh = 0; mesh < 2; ++mesh) {
        EXPECT_EQ(&after->world->mesh(mesh), &before->world->mesh(mesh)) << "meshes shared";
        ASSERT_NE(after->world->accel().meshScene(mesh), nullptr);
        EXPECT_EQ(after->world->accel().meshScene(mesh), before->world->accel().meshScene(mesh)) << "BVHs shared";
    }
    const vyrColor colour(0.55f, 0.7f, 0.95f);
    // The fixture's blue of 0.95 under a gamma of 2.2 becomes 0.95 to the power 1 / 2.2, about
    // 0.977.
    EXPECT_NEAR(after->environment_mean.b, std::pow(colour.b, 1 / 2.2f), 1e-4f) << "the mean follows the gamma";
    vyr::pt::FloatFrame followed;
    ASSERT_TRUE(sampler.frame_take(followed));
    sampler.end();

    vyrRtrt_sampler fresh(fixedSeed(false));
    begin(fresh);
    renderPasses(fresh, m_scene, 1, 2);
    vyr::pt::FloatFrame built;
    ASSERT_TRUE(fresh.frame_take(built));
    fresh.end();
    EXPECT_EQ(followed.info.samples, built.info.samples);
    EXPECT_EQ(followed.rgba, built.rgba);
}

// A camera with another environment (a studio switch) also keeps the meshes
// and their BVHs; the picture is the one a new build gives.
TEST_F(Samplers, AnotherEnvironmentKeepsTheBuiltMeshes)
{
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 2);
    // The picture before the switch, so that the test can also show that the new environment
    // reached the frame.
    vyr::pt::FloatFrame blue;
    ASSERT_TRUE(sampler.frame_take(blue));
    const std::shared_ptr<const vyrTrace_world> before = vyr_scene_trace_world(m_scene);
    ASSERT_NE(before, nullptr);

    vyrCamera *camera = vyr_camera_get(m_scene);
    ASSERT_NE(camera, nullptr);
    vyrShader *first = camera->environment_shader;
    // The shader belongs to the test; the camera only borrows it and must give it up before this
    // pointer goes out of scope.
    std::unique_ptr<vyrShader, void (*)(vyrShader *)> other(
        vyr_shader_create(vyr_shader_definition_find("rtrt_environment")), vyr_shader_delete);
    ASSERT_NE(other, nullptr);
    auto *colour = static_cast<vyrColor *>(vyr_shader_parameter_slot_typed(other.get(), "color", VYR_TYPE_COLOR));
    ASSERT_NE(colour, nullptr);
    *colour = vyrColor(0.95f, 0.6f, 0.3f);
    camera->environment_shader = other.get();
    // As a camera bringing another environment tells the samplers.
    sampler.mark_environment_changed();
    renderPasses(sampler, m_scene, 1, 2);
    const std::shared_ptr<const vyrTrace_world> after = vyr_scene_trace_world(m_scene);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->world, before->world);
    EXPECT_EQ(after->environment_shader, other.get());
    expectMeshesShared(*before, *after);
    vyr::pt::FloatFrame followed;
    ASSERT_TRUE(sampler.frame_take(followed));
    EXPECT_NE(followed.rgba, blue.rgba);
    sampler.end();

    vyr::pt::FloatFrame built;
    // Has to run before the old shader is put back, because it renders the scene as it stands. The
    // camera then gets its first shader again, so it is not left pointing at one the test deletes.
    renderFresh(built);
    camera->environment_shader = first;
    EXPECT_EQ(followed.info.samples, built.info.samples);
    EXPECT_EQ(followed.rgba, built.rgba);
}

// A material edit converts the scene again over the meshes and BVHs built;
// the picture is the one a new build gives.
TEST_F(Samplers, MaterialEditsKeepTheBuiltMeshes)
{
    vyrRtrt_sampler sampler(fixedSeed(false));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 2);
    vyr::pt::FloatFrame red;
    ASSERT_TRUE(sampler.frame_take(red));
    const std::shared_ptr<const vyrTrace_world> before = vyr_scene_trace_world(m_scene);
    ASSERT_NE(before, nullptr);

    vyrMaterial *paint = vyr_material_get(m_scene, 0);
    ASSERT_NE(paint, nullptr);
    // Points straight at the value stored in the shader. Writing through it tells nobody, so the
    // edit reaches the picture only after the mark below.
    auto *colour = static_cast<vyrColor *>(vyr_shader_parameter_slot_typed(paint->shader, "base_color", VYR_TYPE_COLOR));
    ASSERT_NE(colour, nullptr);
    *colour = vyrColor(0.1f, 0.8f, 0.1f);
    // As an edit of the material's surface tells the samplers of the scene.
    sampler.mark_materials_changed();
    EXPECT_TRUE(vyr_scene_trace_world_stale(m_scene));
    renderPasses(sampler, m_scene, 1, 2);
    const std::shared_ptr<const vyrTrace_world> after = vyr_scene_trace_world(m_scene);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->world, before->world);
    EXPECT_FALSE(vyr_scene_trace_world_stale(m_scene));
    EXPECT_EQ(after->objects, before->objects);
    // Equal because the records point at materials and the same ones are in use; the new colour
    // lives in the converted world.
    EXPECT_EQ(after->materials, before->materials);
    expectMeshesShared(*before, *after);
    vyr::pt::FloatFrame followed;
    ASSERT_TRUE(sampler.frame_take(followed));
    // Guards against a false success: had the edit been ignored, the shared meshes alone would
    // still look right.
    EXPECT_NE(followed.rgba, red.rgba);
    sampler.end();

    vyr::pt::FloatFrame built;
    renderFresh(built);
    EXPECT_EQ(followed.info.samples, built.info.samples);
    EXPECT_EQ(followed.rgba, built.rgba);
}

// A material edit converts the scene again: the new world shares the old
// one's texture images instead of reading and holding them a second time (an
// image past the largest size says so each time it is read).
TEST(SamplerTextures, MaterialEditKeepsTheImagesRead)
{
    testsupport::TempDir dir;
    const std::string image = dir.file("large.png");
    // Large enough to be scaled down when it is read. Each read then leaves one warning, and the
    // test counts reads by counting warnings.
    ASSERT_TRUE(pngfile::writeFlat(image, 4100, 4100, 200));
    Scene scene;
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(
        scene,
        "//---tovrin:oss:010---\n"
        "shader \"rtrt_image\" 4 {\n  file \"" + image + "\"\n}\n"
        "shader \"rtrt_surface\" 1 {\n  base_color rgb(0, 1, 0)\n  link base_color @4\n}\n"
        "material \"Painted\" {\n  slot 0 @1\n  id 0\n}\n"
        "object \"Quad\" visible {\n  mesh {\n    positions 3 (\n      -1 -1 -5\n      1 -1 -5\n      0 1 -5\n    )\n"
        "    uvs 3 (\n      0 0\n      1 0\n      0 1\n    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n"
        "  material_ref 0\n}\n"
        "camera \"Camera 1\" {\n  fov 40.0\n}\n",
        error))
        << error;
    testsupport::MessageCapture messages;
    vyrRtrt_sampler sampler(fixedSeed(false));
    sampler.set_resolution(kWidth, kHeight);
    ASSERT_TRUE(sampler.begin(scene));
    renderPasses(sampler, scene, 1, 2);
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "scaled down"), 1) << messages.all();
    vyrMaterial *paint = vyr_material_get(scene, 0);
    ASSERT_NE(paint, nullptr);
    // An edit that has nothing to do with the image: the material must be converted again, but its
    // texture need not be read.
    auto *roughness = static_cast<float *>(vyr_shader_parameter_slot_typed(paint->shader, "roughness", VYR_TYPE_FLOAT));
    ASSERT_NE(roughness, nullptr);
    *roughness = 0.9f;
    sampler.mark_materials_changed();
    renderPasses(sampler, scene, 3, 4);
    // The capture covers both builds, so 1 is the total: the first build read the image and the
    // second shared it.
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "scaled down"), 1) << "read once";
    sampler.end();
}

vyrRay frontRay(vyrScene *scene)
{
    vyrRay ray;
    ray.scene = scene;
    ray.context = vyr_ray_context();
    ray.origin = {0, 0.5, 5};
    ray.direction = {0, 0, -1};
    return ray;
}

TEST_F(Samplers, HeldTraceWorldOutlivesTheSampler)
{
    std::shared_ptr<const vyrTrace_world> held;
    {
        vyrRtrt_sampler sampler(fixedSeed(false));
        begin(sampler);
        // Taken before the rebuild, so by the end of the block it is neither the current world nor
        // one the sampler still publishes.
        held = vyr_scene_trace_world(m_scene);
        sampler.mark_changed();
        renderPasses(sampler, m_scene, 1, 2);
        sampler.end();
    }
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->world, nullptr);
    // Traces through the held world directly, as the scene has no published world after end.
    vyr::pt::Ray ray;
    ray.origin = vyr::pt::Vec3(0.f, 0.5f, 5.f);
    ray.direction = vyr::pt::Vec3(0.f, 0.f, -1.f);
    const vyr::pt::Hit hit = held->world->accel().intersect(ray);
    ASSERT_TRUE(hit.valid()) << "the world a reader holds stays whole after rebuilds and the sampler's end";
    EXPECT_NEAR(hit.t, 4.5f, 1e-4f);
}

// A pick on another thread while the render thread rebuilds the world on
// every frame: each hit is whole (sanitizer builds see any torn read).
TEST_F(Samplers, RaysMeetWholeWorldsWhileTheSceneChanges)
{
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    std::atomic<bool> done{false};
    std::atomic<int> hits{0}, wrong{0};
    std::thread picker([&] {
        // Goes on after done until there was at least one hit, so a slow start of this thread
        // cannot leave the test without a result.
        while (!done.load() || hits.load() == 0) {
            vyrRay ray = frontRay(m_scene);
            // A ray that finds nothing is tried again and not counted as wrong; only a hit with a
            // false distance or object is.
            if (!ray.intersect())
                continue;
            const bool whole = std::abs(ray.dist - 4.5) < 1e-4 && ray.hit_object &&
                               std::strcmp(ray.hit_object->name, "Cube") == 0;
            (whole ? hits : wrong).fetch_add(1);
        }
    });
    int frames = 0;
    const double start = vyr_get_time();
    // Runs for one second rather than a number of frames, and the mark before each frame forces a
    // rebuild every time.
    for (int pass = 1; vyr_get_time() - start < 1.0; ++pass, ++frames) {
        sampler.mark_changed();
        sampler.render_frame(m_scene, pass);
    }
    done = true;
    // The join must come before end: the picker may still be waiting for its first hit, and end
    // would take away the world it needs.
    picker.join();
    sampler.end();
    EXPECT_GT(frames, 1);
    EXPECT_GT(hits.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace {

// Counts the calls and reports on their order: begin gives true for the first one only, and end
// gives true when it closes the last one still open.
struct CountingProgress : vyrProgress_class {
    bool begin() override { return ++begun == 1; }
    bool end() override { return ++ended == begun; }
    std::atomic<int> begun{0}, ended{0};
};

} // namespace

// Building the world is announced to the scene's progress object, balanced;
// an object forgotten or unregistered hears nothing more.
TEST_F(Samplers, BuildingTheWorldIsAnnouncedToTheProgressObject)
{
    CountingProgress progress, other;
    vyr_progress_class_register(m_scene, &progress);
    vyrRtrt_sampler sampler(fixedSeed(true));
    begin(sampler);
    renderPasses(sampler, m_scene, 1, 1);
    EXPECT_GE(progress.begun.load(), 1);
    EXPECT_EQ(progress.ended.load(), progress.begun.load());

    // The count so far is the base, because the test does not fix how many announcements the first
    // build makes.
    const int before = progress.begun.load();
    sampler.mark_changed();
    // Rebuilds the marked world without rendering a pass.
    sampler.prepare_frame(m_scene);
    EXPECT_EQ(progress.begun.load(), before + 1) << "a rebuild is announced";

    // Needs no scene, only the object. The rebuild after it must not reach progress any more.
    vyr_progress_class_forget(&progress);
    sampler.mark_changed();
    sampler.prepare_frame(m_scene);
    vyr_progress_class_register(m_scene, &other);
    // Null unregisters, so other was in place only between two calls with no build in between and
    // must have heard nothing.
    vyr_progress_class_register(m_scene, nullptr);
    sampler.mark_changed();
    sampler.prepare_frame(m_scene);
    sampler.end();
    // One more than the base: the rebuild before the object was forgotten counts, the two after it
    // do not.
    const int afterForget = before + 1;
    EXPECT_EQ(progress.begun.load(), afterForget);
    EXPECT_EQ(other.begun.load(), 0);
    // A null scene must be accepted by both calls.
    vyr_progress_begin(nullptr);
    vyr_progress_end(nullptr);
}
