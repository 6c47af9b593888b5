/*
 * Tests how a session sets up its renderers and lighting modules and switches between them, mostly
 * by writing a small scene text to a temporary file and loading it through the API. The Renderers
 * fixture does init, scene_load and setup in that order, after which tests probe the fast lighting
 * module with a single ray, change options and call render_mode_set, or render whole frames.
 * Because the options and the scene's current lighting module are shared state, a new option takes
 * effect in these tests only after the matching session call. Plain TESTs cover what needs no
 * loaded scene or needs a step between loading and setup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "facadetest.h"
#include "rtapi/settings/vyrrt_illum.h"
#include "rtapi/api/vyrrt_opt.h"
#include "rtapi/api/vyrrt_render_loop.h"
#include "rtapi/api/vyrrt_session.h"
#include "rtapi/api/vyrrt_utility.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

using namespace facadetest;
using testsupport::MessageCapture;

// Checked for presence after a normal setup and for absence when the scene has no camera. The name
// "offline_gpupt" is left out since setup must not register it here.
const char *const kRenderers[] = {
    "rtrt_perf",          "rtrt_realtime",        "rtrt_product_v1",   "rtrt_sphere_render",
    "rtrt_realtime_render", "rtrt_material_render", "offline_product_v1", "offline_custom",
    "rtrt_advanced_render",
};

// A scene of quads facing +z, one per entry: (z, "cut" or "glow" or "grey"
// or "red", a matte surface of the general shader kind).
struct Quad {
    double z;
    // Only the first letter is read, plus the second to tell "glow" from "grey".
    const char *kind;
};

std::string quadObject(int index, const Quad &quad)
{
    // The numbers are material ids and must match the order in sceneText: cut 0, glow 1, grey 2,
    // red 3. A kind that matches none of the tests falls through to 2, the grey one.
    const int material = quad.kind[0] == 'c'                        ? 0
                         : quad.kind[0] == 'g' && quad.kind[1] == 'l' ? 1
                         : quad.kind[0] == 'r'                        ? 3
                                                                      : 2;
    std::ostringstream out;
    out << "object \"Quad " << index << "\" visible {\n  mesh {\n    positions 4 (\n"
        << "      -1 -1 " << quad.z << "\n      1 -1 " << quad.z << "\n      1 1 " << quad.z << "\n      -1 1 "
        << quad.z << "\n    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n  }\n  material_ref " << material
        << "\n}\n";
    return out.str();
}

// Camera at the origin looking along -z; `environment` gives it a plain
// environment of that colour.
std::string sceneText(const std::vector<Quad> &quads, bool camera, const char *environment)
{
    std::ostringstream out;
    // Cut has opacity 0, so rays pass it; Glow is black apart from its emission, so a hit returns
    // exactly (2, 3, 4). Specular is switched off on Glow, Grey and Red to keep the expected
    // radiances simple products. Red uses another shader kind than the other three on purpose.
    out << kSceneHeader << "image {\n  width 16\n  height 16\n}\n"
        << "shader \"rtrt_surface\" 1 {\n  opacity 0\n}\n"
        << "shader \"rtrt_surface\" 2 {\n  base_color rgb(0, 0, 0)\n  specular 0\n  emission rgb(2, 3, 4)\n}\n"
        << "shader \"rtrt_surface\" 3 {\n  base_color rgb(1, 1, 1)\n  specular 0\n}\n"
        << "material \"Cut\" {\n  slot 0 @1\n  id 0\n}\nmaterial \"Glow\" {\n  slot 0 @2\n  id 1\n}\n"
        << "shader \"vyr_advanced\" 4 {\n  diffuse rgb(0.8, 0.1, 0.05)\n  specular_weight 0\n}\n"
        << "material \"Grey\" {\n  slot 0 @3\n  id 2\n}\nmaterial \"Red\" {\n  slot 0 @4\n  id 3\n}\n";
    for (size_t i = 0; i < quads.size(); ++i)
        out << quadObject(int(i), quads[i]);
    // Without a camera there is nowhere to hang the environment, so the environment argument is
    // then ignored.
    if (camera) {
        out << "camera \"Camera 1\" {\n  position vec(0, 0, 0)\n  direction vec(0, 0, -1)\n  up vec(0, 1, 0)\n"
            << "  fov 40.0\n";
        if (environment)
            out << "  nested {\n    shader \"rtrt_environment\" 9 {\n      color " << environment
                << "\n    }\n  }\n  \"reflection map\" @9\n";
        out << "}\n";
    }
    return out.str();
}

// Holds one loaded session per test. The strings and the temporary directory are members, declared
// before m_api, so they outlive the session when the fixture is destroyed.
class Renderers : public testing::Test {
protected:
    // Loads and sets up the scene; messages of the set-up stay in m_setup.
    void load(const std::string &text)
    {
        m_file = m_dir.file("scene.qsn");
        testsupport::writeFile(m_file, text);
        m_exe = executablePath();
        m_api = newApi();
        ASSERT_EQ(m_api->init(record(m_exe, m_file.c_str())), VYR_RT_SUCCESS);
        ASSERT_EQ(m_api->scene_load(m_file.c_str()), VYR_RT_SUCCESS);
        // Assigning alone would build the new capture before destroying the old one, so a second
        // load in the same test needs this reset first.
        m_setup.reset(); // one capture at a time holds the sink
        m_setup = std::make_unique<MessageCapture>();
        ASSERT_EQ(m_api->setup(false), VYR_RT_SUCCESS);
        m_scene = m_api->scene_get();
    }

    void loadCube()
    {
        const std::string text = testsupport::readFile(testsupport::fixturePath("scenes/cube.qsn"));
        load(text);
    }

    // Radiance of the fast module along -z from the origin, with the
    // sampler's world published.
    vyrColor fastRadiance(int depth, float *coverage = nullptr)
    {
        // The sampler's begin must come before the module is used and its end after, and the depth
        // is written before init so that the module starts with the requested value.
        vyrImage_sampler *sampler = m_api->realtime_sampler();
        EXPECT_NE(sampler, nullptr);
        EXPECT_TRUE(sampler && sampler->begin(m_scene));
        vyr_scene_options(m_scene)->trace_depth = depth;
        vyrRT_fast_illum *module = m_api->fast_illum();
        module->init(m_scene);
        vyrRay ray;
        ray.scene = m_scene;
        ray.context = vyr_ray_context();
        ray.direction = vyrVector(0, 0, -1);
        // The walk takes its continuation rays from the shared ray context. Comparing the mark
        // before and after shows that it gave back what it took.
        const uint64_t mark = vyr_ray_context()->ray_mark;
        // Starts at -1, a value no radiance here has, so a call that leaves the colour unwritten
        // or adds to it shows up in the caller's checks.
        vyrColor out(-1.f);
        EXPECT_EQ(module->compute_radiance(&out, &ray), 1);
        EXPECT_EQ(vyr_ray_context()->ray_mark, mark) << "continuation rays given back";
        if (coverage)
            *coverage = ray.coverage;
        sampler->end();
        return out;
    }

    testsupport::TempDir m_dir;
    std::string m_file;
    std::string m_exe;
    ApiPtr m_api;
    std::unique_ptr<MessageCapture> m_setup;
    vyrScene *m_scene = nullptr;
};

// The cube fixture has a camera and must set up without a single critical message.
TEST_F(Renderers, SetupInstallsEveryRendererButTheGpuOne)
{
    loadCube();
    for (const char *name : kRenderers)
        EXPECT_TRUE(vyr_renderer_exists(m_scene, name)) << name;
    EXPECT_FALSE(vyr_renderer_exists(m_scene, "offline_gpupt"));
    EXPECT_EQ(m_setup->count(VYR_MSG_CRITICAL), 0) << m_setup->all();
    ASSERT_NE(m_api->fast_illum(), nullptr);
    EXPECT_NE(m_api->realtime_sampler(), nullptr);
    EXPECT_EQ(m_api->realtime_sampler(), vyr_find_image_sampler(m_scene, "rtrt"));
    // Render engine 0 by default: the realtime product module.
    EXPECT_EQ(vyr_get_illum_api(m_scene), vyr_find_illum_api(m_scene, "realtime_rtrt"));
}

TEST_F(Renderers, WithoutEnvironmentEveryRendererStillComes)
{
    load(sceneText({{-5, "grey"}}, true, nullptr));
    // A missing environment is reported once but does not stop registration, unlike a missing
    // camera.
    EXPECT_EQ(m_setup->count(VYR_MSG_CRITICAL, "Missing environment lighting\n"), 1) << m_setup->all();
    for (const char *name : kRenderers)
        EXPECT_TRUE(vyr_renderer_exists(m_scene, name)) << name;
    // Starts white, so the black result proves that the module wrote the colour itself.
    vyrColor environment(1.f);
    vyrRay ray;
    ray.scene = m_scene;
    m_api->fast_illum()->init(m_scene);
    EXPECT_EQ(m_api->fast_illum()->compute_environment(&environment, &ray), 1);
    EXPECT_EQ(environment.r + environment.g + environment.b, 0.f);
}

TEST_F(Renderers, WithoutCameraNoRendererIsRegistered)
{
    load(sceneText({{-5, "grey"}}, false, nullptr));
    EXPECT_EQ(m_setup->count(VYR_MSG_CRITICAL, "No camera available?\n"), 1) << m_setup->all();
    for (const char *name : kRenderers)
        EXPECT_FALSE(vyr_renderer_exists(m_scene, name)) << name;
}

// Tries both sides of the limit. The cut quads start at z = -1 and step by 0.01, so even the
// 101st, at z = -2, lies well in front of the glowing one at -10.
TEST_F(Renderers, FastWalkSkipsAtMostOneHundredCutAwaySurfaces)
{
    for (const int cut : {100, 101}) {
        std::vector<Quad> quads;
        for (int i = 0; i < cut; ++i)
            quads.push_back({-1.0 - 0.01 * i, "cut"});
        quads.push_back({-10, "glow"});
        load(sceneText(quads, true, "rgb(0.5, 0.5, 0.5)"));
        // A depth of 4 is far below 100, so reaching the glowing quad also shows that skipped
        // surfaces do not use up trace depth.
        const vyrColor c = fastRadiance(4);
        if (cut == 100) {
            // Red 2 and blue 4 are the emission of the Glow material. In the other case the result
            // is black, not the 0.5 environment: a walk that gives up does not fall back to the
            // environment.
            EXPECT_NEAR(c.r, 2.f, 1e-4f);
            EXPECT_NEAR(c.b, 4.f, 1e-4f);
        } else {
            EXPECT_EQ(c.r + c.g + c.b, 0.f) << "the walk ends after 101 skipped surfaces";
        }
    }
}

// The quad at z = -5 lies in the ray's path, yet with no depth left the result is the environment
// colour and the coverage is 0. Coverage starts at -1 so that 0 must have been written.
TEST_F(Renderers, FastWalkAtDepthZeroSeesTheEnvironment)
{
    load(sceneText({{-5, "grey"}}, true, "rgb(0.25, 0.5, 0.75)"));
    float coverage = -1.f;
    const vyrColor c = fastRadiance(0, &coverage);
    EXPECT_NEAR(c.r, 0.25f, 1e-4f);
    EXPECT_NEAR(c.g, 0.5f, 1e-4f);
    EXPECT_NEAR(c.b, 0.75f, 1e-4f);
    EXPECT_EQ(coverage, 0.f);
}

TEST_F(Renderers, FastWalkLightsDiffuseByTheEnvironmentMean)
{
    // Bright environment: its mean alone; dark one: lifted by the floor. A
    // white matte surface in a uniform environment reflects its radiance,
    // as the full render has it.
    const struct {
        const char *environment;
        // The surface is white, so the reflected value equals the light level used: 0.6 stays 0.6,
        // while 0.1 is raised to 0.3.
        float expected;
    } cases[] = {{"rgb(0.6, 0.6, 0.6)", 0.6f}, {"rgb(0.1, 0.1, 0.1)", 0.3f}};
    for (const auto &c : cases) {
        load(sceneText({{-5, "grey"}}, true, c.environment));
        float coverage = 0.f;
        const vyrColor out = fastRadiance(4, &coverage);
        EXPECT_NEAR(out.g, c.expected, 1e-3f) << c.environment;
        // Coverage was 0 before the call, so 1 shows that the hit on the quad was recorded.
        EXPECT_EQ(coverage, 1.f);
    }
}

// The walk reads the surface as the full render does, whatever its shader
// kind: a red matte surface stays red, not the neutral grey.
TEST_F(Renderers, FastWalkKeepsTheColourOfEveryShaderKind)
{
    load(sceneText({{-5, "red"}}, true, "rgb(0.6, 0.6, 0.6)"));
    const vyrColor out = fastRadiance(4);
    // Each channel is diffuse colour times environment: 0.8 * 0.6 = 0.48 for red against 0.06 for
    // green and 0.03 for blue. The tolerance of 0.02 is far smaller than the gap between red and
    // the other two.
    EXPECT_NEAR(out.r, 0.8f * 0.6f, 2e-2f);
    EXPECT_NEAR(out.g, 0.1f * 0.6f, 2e-2f);
    EXPECT_NEAR(out.b, 0.05f * 0.6f, 2e-2f);
}

// A textured colour shows its texel at the hit, not the surface's plain
// value under it: a white surface whose colour is a red pattern reads red.
TEST_F(Renderers, FastWalkShowsTheTexturedColourAtTheHit)
{
    std::string text = sceneText({{-5, "grey"}}, true, "rgb(0.6, 0.6, 0.6)");
    // Must repeat the start of shader 3 from sceneText to the letter. It stops before the closing
    // brace, so the link appended below lands inside the shader block. The ASSERT catches the two
    // texts drifting apart.
    const std::string grey = "shader \"rtrt_surface\" 3 {\n  base_color rgb(1, 1, 1)\n  specular 0\n";
    ASSERT_NE(text.find(grey), std::string::npos);
    // Both noise colours are the same, so the pattern gives (0.9, 0.1, 0.1) wherever the ray hits.
    // Reading the plain white base colour instead would give 0.6 in green rather than 0.06.
    text.replace(text.find(grey), grey.size(),
                 "shader \"vyr_noise\" 5 {\n  color1 rgb(0.9, 0.1, 0.1)\n  color2 rgb(0.9, 0.1, 0.1)\n}\n" + grey +
                     "  link base_color @5\n");
    load(text);
    const vyrColor out = fastRadiance(4);
    EXPECT_NEAR(out.r, 0.9f * 0.6f, 2e-2f);
    EXPECT_NEAR(out.g, 0.1f * 0.6f, 2e-2f);
    EXPECT_NEAR(out.b, 0.1f * 0.6f, 2e-2f);
}

// The module is a single shared instance, so tests may compare its address to find out whether it
// is the current one.
TEST(UniformIllum, LightsEvenlyAndCastsNoDirectLight)
{
    vyrRT_uniform_illum &module = vyrRT_uniform_illum::instance();
    EXPECT_EQ(&module, &vyrRT_uniform_illum::instance());
    EXPECT_STREQ(module.name(), "uniform lighting");
    vyrRay ray;
    vyrColor c;
    EXPECT_EQ(module.compute_environment(&c, &ray), 1);
    // The comparison is exact on purpose: 3.1415925f and 3.1415927f are neighbouring floats, and
    // EXPECT_FLOAT_EQ, which allows a few units in the last place, would accept either.
    EXPECT_EQ(c.r, 3.1415925f);
    EXPECT_NE(c.r, 3.1415927f);
    // Starts at ones so that the zero sum proves the output was cleared even though the call
    // returns 0.
    float direct[3] = {1, 1, 1};
    EXPECT_EQ(module.compute_direct(direct, &ray, 0), 0);
    EXPECT_EQ(direct[0] + direct[1] + direct[2], 0.f);
}

// Stands in for "appm" to see what the render modes hand it.
struct RecordingModule : vyrIllum_api {
    void init_frame(vyrScene *) override {}
    void init(vyrScene *) override { ++inits; }
    int32_t compute_environment(vyrColor *out, vyrRay *) override
    {
        *out = vyrColor(0.f);
        return 1;
    }
    // Modules are looked up by name, so this must be the same name that ModuleSwap looks up and
    // that the session asks for.
    const char *name() override { return "appm"; }
    // Only the environment sampler option is told apart; whatever other option arrives is stored
    // as the interior value.
    int32_t set_options(vyrScene *, vyrIllum_option option, vyrIllum_val value) override
    {
        (option == VYR_ILLUM_ENV_SAMPLER ? envSampler : interior) = value.i;
        return 1;
    }
    int inits = 0;
    // Stays -1 until the session hands over a value, so "never set" differs from an explicit 0.
    // The same holds for interior.
    int32_t envSampler = -1;
    int32_t interior = -1;
};

// Puts a module in place of the plug-in's "appm" for one test and the
// plug-in's back afterwards, current module included.
class ModuleSwap {
public:
    // The initialisers read the registered and the current module before the body adds the
    // replacement; looking them up later would find the replacement instead.
    ModuleSwap(vyrScene *scene, vyrIllum_api *module)
        : m_scene(scene), m_original(vyr_find_illum_api(scene, "appm")), m_current(vyr_get_illum_api(scene))
    {
        vyr_add_illum_api(scene, module);
    }
    // Puts the registration back first, then the current module, so the scene does not keep
    // selecting a module that lives on the test's stack. If no "appm" was registered before, there
    // is none to put back.
    ~ModuleSwap()
    {
        if (m_original)
            vyr_add_illum_api(m_scene, m_original);
        vyr_set_illum_api(m_scene, m_current);
    }
    // A copy would run the restoring destructor a second time.
    ModuleSwap(const ModuleSwap &) = delete;
    ModuleSwap &operator=(const ModuleSwap &) = delete;

private:
    vyrScene *m_scene;
    vyrIllum_api *m_original;
    vyrIllum_api *m_current;
};

TEST_F(Renderers, RenderModesSelectModuleAndSceneOptions)
{
    loadCube();
    RecordingModule appm;
    // Declared after appm, so it is destroyed first and the scene lets go of the module while it
    // still exists. Swapping the two declarations would break that.
    ModuleSwap swap(m_scene, &appm);
    vyrRT_opt &options = *m_api->options();
    vyrRT_session &session = *m_api->session();
    vyrScene_options &so = *vyr_scene_options(m_scene);

    // The steps build on each other: options and scene values left by one engine are the starting
    // point of the next, so their order matters.
    options.render_engine = 1;
    session.render_mode_set(m_scene);
    EXPECT_EQ(vyr_get_illum_api(m_scene), &appm);
    EXPECT_EQ(so.interior, 1);
    EXPECT_EQ(so.interior_lighting, 1);
    EXPECT_EQ(appm.interior, 1);
    EXPECT_GE(appm.inits, 1);

    options.render_engine = 2;
    session.render_mode_set(m_scene);
    EXPECT_EQ(so.product_v2, 1);
    // Engine 1 left interior at 1. Engine 2 must clear it both in the scene options and in the
    // module, not just set its own flag.
    EXPECT_EQ(so.interior, 0);
    EXPECT_EQ(appm.interior, 0);

    // Asking for focused caustics has no effect on product_caustics under engine 0, which must
    // stay 0.
    options.render_engine = 0;
    options.render_focused_caustics = true;
    session.render_mode_set(m_scene);
    EXPECT_EQ(vyr_get_illum_api(m_scene), vyr_find_illum_api(m_scene, "realtime_rtrt"));
    EXPECT_EQ(so.product_caustics, 0);

    // The engine is still 0, so this shows that performance mode takes precedence over the
    // engine's own module.
    options.performance_mode = true;
    session.render_mode_set(m_scene);
    EXPECT_EQ(vyr_get_illum_api(m_scene), m_api->fast_illum());
    options.performance_mode = false;

    // Created only here, so the counts cover just the two requests below: engine 3, known but not
    // available, and engine 7, unknown.
    MessageCapture messages;
    options.render_engine = 3;
    session.render_mode_set(m_scene);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "GPUPT illumination mode is not available\n"), 1);
    options.render_engine = 7;
    session.render_mode_set(m_scene);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Unknown render mode requested?\n"), 1);
}

TEST_F(Renderers, AppmEnvironmentSamplerFollowsOptionThenEngine)
{
    loadCube();
    RecordingModule appm;
    ModuleSwap swap(m_scene, &appm);
    vyrRT_opt &options = *m_api->options();
    // An env_sampler of 1 forces 1 and 2 forces 0, even with engine 2. With 0 the engine decides:
    // 2 and 3 give 1, 0 and 1 give 0, and performance mode turns engine 2's answer into 0.
    const struct {
        int32_t env_sampler;
        int32_t engine;
        bool performance;
        int32_t expected;
    } cases[] = {
        {1, 0, false, 1}, {2, 2, false, 0}, {0, 2, false, 1}, {0, 3, false, 1},
        {0, 2, true, 0},  {0, 1, false, 0}, {0, 0, false, 0},
    };
    for (const auto &c : cases) {
        options.env_sampler = c.env_sampler;
        options.render_engine = c.engine;
        options.performance_mode = c.performance;
        // Called directly, without render_mode_set, so only the option hand-over is tested.
        m_api->session()->appm_options_update(m_scene);
        EXPECT_EQ(appm.envSampler, c.expected) << c.env_sampler << " " << c.engine << " " << c.performance;
    }
}

TEST(RenderLoopValues, PassValueAndMotionBlurTimes)
{
    using namespace vyrRT_render_loop;
    // With fast set, sixteen passes share one value: 1 to 16 give 1, 17 gives 2 and 33 gives 3,
    // that is (pass - 1) / 16 + 1. Without it the pass number comes back unchanged.
    const struct {
        int32_t pass;
        bool fast;
        int32_t expected;
    } passes[] = {{1, true, 1}, {16, true, 1}, {17, true, 2}, {33, true, 3}, {17, false, 17}};
    for (const auto &p : passes)
        EXPECT_EQ(pass_value(p.pass, p.fast), p.expected) << p.pass;
    // At 25 frames per second the times must stay within one frame from the start time 2, in the
    // half-open range from 2 to 2.04. The check after the loop makes sure the time really varies
    // with the pass.
    for (int32_t pass = 1; pass < 200; ++pass) {
        const float t = motion_blur_time(pass, 25.f, 2.f);
        EXPECT_GE(t, 2.f);
        EXPECT_LT(t, 2.f + 1.f / 25.f);
    }
    EXPECT_NE(motion_blur_time(1, 25.f, 0.f), motion_blur_time(2, 25.f, 0.f));
}

TEST_F(Renderers, CameraSwitchByIdChecksTheItem)
{
    loadCube();
    MessageCapture messages;
    // The three calls fail one step later each time: no item with that id, an item that is not a
    // camera, and a real camera in a scene without one named "active".
    m_api->camera_switch(m_scene, 987654);
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Invalid id [987654] specified for camera_swoitch\n"), 1);
    m_api->camera_switch(m_scene, 11); // the cube object
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Not camera id [11] specified for camera_switch\n"), 1);
    m_api->camera_switch(m_scene, 13); // a camera, but no "active" working copy
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Camera switch cannot work with this setup\n"), 1);
}

TEST_F(Renderers, CameraSwitchCopiesTheSourceAndKeepsTheActiveEnvironment)
{
    // sceneText is asked for no camera, so the three added here are the only ones and the default
    // "Camera 1" cannot interfere.
    std::string text = sceneText({{-5, "grey"}}, false, nullptr);
    text += "camera \"active\" {\n  position vec(0, 0, 0)\n  direction vec(0, 0, -1)\n  up vec(0, 1, 0)\n  fov 40.0\n"
            "  nested {\n    shader \"rtrt_environment\" 9 {\n      color rgb(0.1, 0.2, 0.3)\n    }\n  }\n"
            "  \"reflection map\" @9\n}\n"
            "camera \"Side\" {\n  position vec(4, 0, 0)\n  direction vec(-1, 0, 0)\n  up vec(0, 1, 0)\n  fov 25.0\n"
            "  nested {\n    shader \"rtrt_environment\" 8 {\n      color rgb(0.9, 0.8, 0.7)\n    }\n  }\n"
            "  \"reflection map\" @8\n}\n"
            "camera \"Tail\" {\n  position vec(0, 0, 4)\n  direction vec(0, 0, -1)\n  up vec(0, 1, 0)\n}\n";
    load(text);
    vyrCamera *active = vyr_camera_get(m_scene, "active");
    vyrCamera *side = vyr_camera_get(m_scene, "Side");
    ASSERT_TRUE(active && side);
    // Taken before the switch, because the copy overwrites the active camera in place. The
    // environment and the list link must survive it, while fov and position come from "Side".
    vyrShader *ownEnvironment = active->environment_shader;
    vyrCamera *const next = active->next;

    MessageCapture messages;
    m_api->camera_switch_named(m_scene, "Nowhere");
    EXPECT_EQ(messages.count(VYR_MSG_CRITICAL, "Could not find camera \"Nowhere\"\n"), 1);

    m_api->camera_switch_named(m_scene, "Side");
    EXPECT_STREQ(active->name, "active");
    EXPECT_FLOAT_EQ(active->fov, 25.f);
    EXPECT_DOUBLE_EQ(active->position.x, 4.0);
    EXPECT_EQ(active->environment_shader, ownEnvironment);
    EXPECT_EQ(active->next, next);
    // Asking for a camera without a name must still give the working copy, not the camera it was
    // filled from.
    EXPECT_EQ(vyr_camera_get(m_scene), active);
}

TEST_F(Renderers, SurfaceSamplingSwapsTheLightingAndRestoresIt)
{
    loadCube();
    vyrScene_options &so = *vyr_scene_options(m_scene);
    so.trace_depth = 5;
    // An unusual value, to show what is really restored: trace_depth comes back as the saved 5,
    // but interior comes back as 1 rather than 7.
    so.interior = 7;
    vyrIllum_api *before = vyr_get_illum_api(m_scene);
    vyrRay *ray = vyrRT_utility::begin_surface_sampling(m_api.get());
    // The ray handed out is the session's own, so the caller does not own it. Each begin must be
    // paired with an end, as the scene's depth, interior flag and lighting module stay changed in
    // between.
    EXPECT_EQ(ray, m_api->ray_get());
    EXPECT_EQ(so.trace_depth, 0);
    EXPECT_EQ(so.interior, 0);
    EXPECT_EQ(vyr_get_illum_api(m_scene), &vyrRT_uniform_illum::instance());
    vyrRT_utility::end_surface_sampling(m_api.get());
    EXPECT_EQ(so.trace_depth, 5);
    EXPECT_EQ(so.interior, 1);
    EXPECT_EQ(vyr_get_illum_api(m_scene), before);
}

} // namespace

namespace {

TEST_F(Renderers, PerformanceModeRendersThroughTheFastModule)
{
    loadCube();
    // The option alone changes nothing yet; render_mode_set installs the fast module, and that has
    // to happen before render_begin.
    m_api->options()->performance_mode = true;
    m_api->session()->render_mode_set(m_scene);
    ASSERT_EQ(vyr_get_illum_api(m_scene), m_api->fast_illum());
    ASSERT_EQ(m_api->render_begin(), 1);
    m_api->realtime_sampler()->set_resolution(24, 24);
    vyr::pt::FloatFrame frame;
    takeFrame(*m_api, 4, frame);
    m_api->render_stop();
    ASSERT_GE(frame.info.samples, 4u);
    // Sky above, red cube and grey floor below: the fast walk shades them apart.
    EXPECT_GT(redSpread(frame), 0.05f);
}

// A grey box standing on the shadow ground under an even white sky, seen
// from above at a slant.
std::string boxOnGround()
{
    // The camera sits at (0, 2.2, 2.2) and looks down at 45 degrees, so its centre ray meets the
    // origin, the middle of the box's base.
    std::ostringstream out;
    out << kSceneHeader << "image {\n  width 64\n  height 48\n}\n"
        << "shader \"rtrt_surface\" 1 {\n  base_color rgb(0.5, 0.5, 0.5)\n  specular 0\n}\n"
        << "material \"Grey\" {\n  slot 0 @1\n  id 0\n}\n"
        << "object \"Box\" visible {\n  mesh {\n    positions 8 (\n";
    // The bits of the index choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
    // binary 101 and lands at (0.3, 0, 0.3). The lower corners have y = 0, so the box touches the
    // ground and casts a contact shadow.
    for (int i = 0; i < 8; ++i)
        out << "      " << ((i & 1) ? 0.3 : -0.3) << ' ' << ((i & 2) ? 0.6 : 0.0) << ' ' << ((i & 4) ? 0.3 : -0.3)
            << "\n";
    // Two triangles for each of the six faces, written against the corner numbering above.
    // Changing the bit order there means rewriting this list.
    out << "    )\n    triangles 12 (\n"
        << "      0 1 3\n      0 3 2\n      4 6 7\n      4 7 5\n      0 4 5\n      0 5 1\n"
        << "      2 3 7\n      2 7 6\n      0 2 6\n      0 6 4\n      1 5 7\n      1 7 3\n"
        << "    )\n  }\n  material_ref 0\n}\n"
        << "camera \"Camera 1\" {\n  position vec(0, 2.2, 2.2)\n  direction vec(0, -0.7071, -0.7071)\n"
        << "  up vec(0, 0.7071, -0.7071)\n  fov 50.0\n"
        << "  nested {\n    shader \"rtrt_environment\" 9 {\n      color rgb(1, 1, 1)\n      ground_size 3\n    }\n  }\n"
        << "  \"reflection map\" @9\n}\n";
    return out.str();
}

// The real-time frame of `samples` passes in the performance mode or not.
vyr::pt::FloatFrame renderedFrame(vyrRT_api &api, vyrScene *scene, bool performance, uint32_t samples)
{
    // Sets the mode before starting the render, and the resolution after the start and before the
    // frame is taken. Since the mode is set on every call, full and fast frames can be taken one
    // after the other from one session.
    api.options()->performance_mode = performance;
    api.session()->render_mode_set(scene);
    vyr::pt::FloatFrame frame;
    // A render that does not start gives back the frame as constructed, and the caller's checks on
    // samples and size are left to catch it.
    if (api.render_begin() != 1)
        return frame;
    api.realtime_sampler()->set_resolution(64, 48);
    takeFrame(api, samples, frame);
    api.render_stop();
    return frame;
}

// While the camera moves, the performance mode shows the ground's contact
// shadow as the full render does: soft, not in rings of a few grey levels,
// and as wide and as deep.
TEST_F(Renderers, ThePerformanceModesGroundShadowIsSoftAndAsTheFullRendersIs)
{
    load(boxOnGround());
    // The full render gets 256 passes to serve as a smooth reference. The fast one gets a single
    // pass, so its softness cannot come from averaging many frames.
    const vyr::pt::FloatFrame full = renderedFrame(*m_api, m_scene, false, 256);
    const vyr::pt::FloatFrame fast = renderedFrame(*m_api, m_scene, true, 1);
    ASSERT_GE(full.info.samples, 256u);
    ASSERT_GE(fast.info.samples, 1u);
    // The loop reads both frames with one index, so their sizes must agree first.
    ASSERT_EQ(full.rgba.size(), fast.rgba.size());
    ASSERT_EQ(full.rgba.size(), size_t(64 * 48 * 4));

    // The ground is what the box does not cover (alpha 0); the sky, white,
    // shows beyond it.
    std::set<int> levels;
    double difference = 0, depthFull = 0, depthFast = 0;
    int ground = 0;
    for (size_t i = 0; i < full.rgba.size(); i += 4) {
        // A pixel counts as ground only if neither frame has the box there, so edge pixels that
        // the two modes cover differently do not distort the comparison.
        if (full.rgba[i + 3] > 0.5f || fast.rgba[i + 3] > 0.5f)
            continue;
        // Green alone is enough, as the box and the sky are neutral in colour.
        const float f = full.rgba[i + 1], p = fast.rgba[i + 1];
        ++ground;
        difference += std::fabs(f - p);
        // White is 1, so 1 minus the value is how dark the shadow is at this pixel; unshaded
        // pixels add nothing.
        depthFull += 1.0 - f;
        depthFast += 1.0 - p;
        // Counts shades in steps of a thousandth, so 0.8123 becomes 812. Pixels at 0.97 or
        // brighter are left out, so that faint variation in the unshaded part cannot pass for a
        // soft shadow.
        if (p < 0.97f)
            levels.insert(int(std::lround(p * 1000.f)));
    }
    // More than 1536 of the 3072 pixels must be uncovered, or the averages below would rest on too
    // few samples.
    ASSERT_GT(ground, 64 * 48 / 2);
    EXPECT_GT(depthFull / ground, 0.02) << "the box shades the ground";
    // A handful of fixed directions gives a handful of grey levels.
    EXPECT_GT(levels.size(), 40u) << "shades of the ground's shadow";
    // The mean difference may be a quarter of the full render's mean shadow depth plus 0.005. A
    // depth of 0.04, for example, allows 0.015. The fixed part leaves some room when the shadow is
    // faint.
    EXPECT_LT(difference / ground, 0.25 * depthFull / ground + 0.005)
        << "full " << depthFull / ground << " fast " << depthFast / ground;
}

} // namespace

namespace {

// Does not use the fixture, because the hidden materials have to be set after scene_load and
// before setup, and load() runs both in one go.
TEST(SetupHiding, InstancesOfHiddenMaterialsAreHidden)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("scene.qsn");
    std::string text = sceneText({{-5, "grey"}}, true, nullptr);
    // Objects 20 and 21 borrow the geometry of object 30 instead of having a mesh. Material 2 is
    // Grey and 1 is Glow, so the source and the first copy share the hidden material, and the
    // second copy does not.
    text += "object \"Source\" visible {\n  id 30\n  mesh {\n    positions 3 ( 0 0 -3  1 0 -3  0 1 -3 )\n"
            "    triangles 1 ( 0 1 2 )\n  }\n  material_ref 2\n}\n"
            "object \"Grey copy\" visible {\n  id 20\n  geometry 30\n  material_ref 2\n}\n"
            "object \"Glow copy\" visible {\n  id 21\n  geometry 30\n  material_ref 1\n}\n";
    testsupport::writeFile(file, text);
    const std::string exe = executablePath();
    ApiPtr api = newApi();
    ASSERT_EQ(api->init(record(exe, file.c_str())), VYR_RT_SUCCESS);
    ASSERT_EQ(api->scene_load(file.c_str()), VYR_RT_SUCCESS);
    // The list holds material names, not ids.
    api->options()->hidden_materials = {"Grey"};
    ASSERT_EQ(api->setup(false), VYR_RT_SUCCESS);
    vyrScene *scene = api->scene_get();
    const vyrObject *grey = vyr_object_from_id(scene, 20);
    const vyrObject *glow = vyr_object_from_id(scene, 21);
    const vyrObject *source = vyr_object_from_id(scene, 30);
    ASSERT_TRUE(grey && glow && source);
    EXPECT_TRUE(grey->flags & VYR_OBJECT_HIDDEN);
    EXPECT_FALSE(glow->flags & VYR_OBJECT_HIDDEN);
    // The source has the Grey material too but carries its own mesh, so it must stay visible. This
    // separates hiding by material from hiding instances of that material.
    EXPECT_FALSE(source->flags & VYR_OBJECT_HIDDEN) << "only instances are hidden";
}

} // namespace
