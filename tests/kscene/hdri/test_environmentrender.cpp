// What an environment's settings do to the path-traced cube, through the
// real facade: a painted sun lights the cube from its side and the map's
// rotation turns that side round; ground shadows, the background colour,
// a backplate and the map's gamma show where they should.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/files/environmentimageloader.h"
#include "kscene/hdri/map.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_render_options.h"
#include "vyrrender/render/vyrimagesampler.h"
#include "rtapi/materials/vyrrt_textures.h"
#include "support/testsupport.h"
#include "vyrrender/pt/ptframeexchange.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/core/vyrrender.h"

using namespace vyr::hdri;

namespace {

struct ApiExit {
    void operator()(vyrRT_api *api) const { vyr_rt_api_exit(api); }
};

EnvironmentPtr uniform(float level = 1.f)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
    MapPtr map = Map::create(nullptr);
    map->setBackground(BrushColor::create(level, level, level));
    map->setSize(64, 32);
    env->setMap(map);
    return env;
}

EnvironmentPtr sunny(float azimuth)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(1));
    MapPtr map = Map::create(nullptr);
    map->setBackground(BrushColor::create(0.05f, 0.05f, 0.05f));
    map->setSize(256, 128);
    PinPtr sun = Pin::create(BrushColor::create(400, 400, 400), PinShape::Circle);
    sun->setPosition(azimuth, 40);
    sun->setRadius(6);
    map->root()->append(sun);
    env->setMap(map);
    return env;
}

// The cube fixture without its floor, so that the shadow ground shows.
std::string floorlessCube(const testsupport::TempDir &dir)
{
    std::ifstream in(testsupport::fixturePath("scenes/cube.qsn"));
    std::stringstream text;
    text << in.rdbuf();
    std::string scene = text.str();
    const size_t begin = scene.find("object \"Ground\" visible {");
    const size_t end = scene.find("\n}\n", begin);
    EXPECT_NE(begin, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    scene.erase(begin, end + 3 - begin);
    const std::string path = dir.file("floorless.qsn");
    std::ofstream(path) << scene;
    return path;
}

constexpr int kWidth = 32, kHeight = 24;

// The environment's settings through the loader and the facade, then
// `samples` passes of the real-time sampler, or with `finalRender` the
// final render's picture (read back from its EXR file).
vyr::pt::FloatFrame render(const EnvironmentPtr &env, const std::string &sceneFile = std::string(),
                           uint32_t samples = 32, bool finalRender = false)
{
    const std::string exe = testsupport::binaryDir() + "/test_hdri_files";
    const std::string scene = sceneFile.empty() ? testsupport::fixturePath("scenes/cube.qsn") : sceneFile;
    std::unique_ptr<vyrRT_api, ApiExit> api(vyr_rt_api_init());
    api->set_version(9, 0, 0);
    vyrRT_init_record record;
    record.scene_file = scene.c_str();
    record.executable_path = exe.c_str();
    record.major_version = 9;
    EXPECT_EQ(api->init(record), VYR_RT_SUCCESS);
    EXPECT_EQ(api->scene_load(scene.c_str()), VYR_RT_SUCCESS);
    EXPECT_EQ(api->setup(false), VYR_RT_SUCCESS);

    EnvironmentImageLoader loader(*api->scene_get());
    EXPECT_TRUE(vyr_image_add_loader(api->scene_get(), "dhdr", &loader));
    loader.setEnvironment(env);
    vyrRT_environment_settings settings;
    loader.buildEngineSettings(settings);
    EXPECT_TRUE(api->environment_settings_set(&settings));
    vyr_free(settings.first_text);
    vyr_free(settings.second_text);

    EXPECT_EQ(api->render_begin(), 1);
    if (finalRender) {
        const testsupport::TempDir out;
        vyrRT_render_options options;
        EXPECT_TRUE(api->render_options_get(options));
        options.width = kWidth;
        options.height = kHeight;
        options.samples = int32_t(samples);
        options.render_folder = out.path();
        options.render_filename = "final.exr";
        options.output_type = 2;
        options.output_driver = nullptr;
        EXPECT_TRUE(api->render_image(options));
        api->render_stop();
        vyrImage_data image;
        std::string error;
        EXPECT_TRUE(vyr_image_load(out.file("final.exr"), image, &error)) << error;
        vyr::pt::FloatFrame frame;
        frame.width = image.width;
        frame.height = image.height;
        frame.info.samples = samples;
        for (int i = 0; i < image.width * image.height; ++i)
            for (int c = 0; c < 4; ++c)
                frame.rgba.push_back(c < 3 && image.channels >= 3 ? image.pixels[size_t(i * image.channels + c)]
                                     : c == 3 && image.channels == 4 ? image.pixels[size_t(i * 4 + 3)]
                                                                     : 1.f);
        return frame;
    }
    api->realtime_sampler()->set_resolution(kWidth, kHeight);
    vyr::pt::FloatFrame frame;
    const double limit = vyr_get_time() + 60.0;
    while (frame.info.samples < samples && vyr_get_time() < limit)
        if (!api->realtime_frame_take2(true, &frame, nullptr))
            vyr_sleep(1);
    api->render_stop();
    EXPECT_GE(frame.info.samples, samples);
    api.reset();
    return frame;
}

const float *pixel(const vyr::pt::FloatFrame &frame, int x, int y)
{
    return &frame.rgba[(size_t(y) * frame.width + x) * 4];
}

struct Halves {
    float left = 0, right = 0, all = 0;
    // Left minus right over all: the side the light comes from.
    float lean() const { return (left - right) / all; }
};

Halves halves(const vyr::pt::FloatFrame &frame)
{
    Halves h;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const float *p = pixel(frame, x, y);
            const float v = p[0] + p[1] + p[2];
            (x < frame.width / 2 ? h.left : h.right) += v;
            h.all += v;
        }
    return h;
}

// Mean colour of the pixels that pass `keep`.
vyrColor meanWhere(const vyr::pt::FloatFrame &frame, const std::function<bool(int, int, const float *)> &keep)
{
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const float *p = pixel(frame, x, y);
            if (!keep(x, y, p))
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    EXPECT_GT(n, 0);
    return n ? vyrColor(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)) : vyrColor(0.f);
}

// The two top corners, 3 x 3 pixels each: sky behind the scene.
vyrColor corners(const vyr::pt::FloatFrame &frame)
{
    return meanWhere(frame, [&](int x, int y, const float *) { return y < 3 && (x < 3 || x >= frame.width - 3); });
}

// What a surface of the scene covers.
vyrColor surfaces(const vyr::pt::FloatFrame &frame)
{
    return meanWhere(frame, [](int, int, const float *p) { return p[3] > 0.99f; });
}

void expectColour(const vyrColor &got, const vyrColor &want, float tolerance)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

float srgbToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

} // namespace

TEST(EnvironmentRender, PaintedSunLightsTheCubeFromItsSide)
{
    const Halves flat = halves(render(uniform()));
    float best = 0;
    for (float azimuth : {0.f, 90.f}) {
        const Halves a = halves(render(sunny(azimuth)));
        const Halves b = halves(render(sunny(azimuth + 180)));
        // Turning the sun round turns the bright side round.
        if (a.lean() * b.lean() < 0)
            best = std::max(best, std::min(std::fabs(a.lean()), std::fabs(b.lean())));
    }
    const float dflat = std::fabs(flat.lean());
    EXPECT_GT(best, 0.03f) << "flat " << dflat;
    EXPECT_GT(best, 3 * dflat);
}

// The same sun, the map turned half round: the lit side goes across, as
// with the sun painted on the other side.
TEST(EnvironmentRender, MapRotationTurnsTheLitSideRound)
{
    const Halves plain = halves(render(sunny(90)));
    EnvironmentPtr turned = sunny(90);
    turned->setMapRotation(180);
    const Halves half = halves(render(turned));
    const Halves opposite = halves(render(sunny(-90)));
    EXPECT_GT(std::fabs(plain.lean()), 0.03f);
    EXPECT_LT(plain.lean() * half.lean(), 0) << plain.lean() << " " << half.lean();
    EXPECT_NEAR(half.lean(), opposite.lean(), 0.35f * std::fabs(opposite.lean()));
}

// On the floorless cube the shadow ground darkens the background around
// the cube's foot; with ground shadows off it shows the background as it is.
TEST(EnvironmentRender, GroundShadowsOffRemoveTheDarkeningUnderTheCube)
{
    testsupport::TempDir dir;
    const std::string scene = floorlessCube(dir);
    auto ground = [&](bool shadows) {
        EnvironmentPtr env = uniform();
        env->setGroundSizeMeters(6);
        env->setGroundShadows(shadows);
        const vyr::pt::FloatFrame frame = render(env, scene);
        // The lower half, where the camera sees the ground and not the cube.
        const vyrColor c = meanWhere(frame, [&](int, int y, const float *p) { return y >= kHeight / 2 && p[3] < 0.01f; });
        return (c.r + c.g + c.b) / 3;
    };
    const float shadowed = ground(true), bare = ground(false);
    EXPECT_NEAR(bare, 1.f, 0.01f) << "the background itself";
    EXPECT_LT(shadowed, bare - 0.05f) << "darker around the cube's foot";
}

// Occlusion shadows darken the ground around the cube too; a reflecting
// ground without shadows shows the red cube mirrored below it and is the
// background elsewhere.
TEST(EnvironmentRender, GroundOcclusionAndReflection)
{
    testsupport::TempDir dir;
    const std::string scene = floorlessCube(dir);
    auto frameOf = [&](bool shadows, bool occlusion, bool reflection) {
        EnvironmentPtr env = uniform();
        env->setGroundSizeMeters(6);
        env->setGroundShadows(shadows);
        env->setGroundOcclusionShadows(occlusion);
        env->setGroundReflection(reflection);
        return render(env, scene);
    };
    const vyr::pt::FloatFrame bare = frameOf(false, false, false);
    // The ground the camera sees below the cube's middle.
    auto ground = [&](int x, int y, const float *) {
        return y >= kHeight / 2 && pixel(bare, x, y)[3] < 0.01f && std::abs(x - kWidth / 2) < kWidth / 4;
    };
    const vyrColor open = meanWhere(bare, ground);
    const vyrColor occluded = meanWhere(frameOf(true, true, false), ground);
    const vyrColor mirrored = meanWhere(frameOf(false, false, true), ground);
    EXPECT_NEAR(open.r - open.b, 0.f, 1e-3f);
    EXPECT_LT(occluded.g, open.g - 0.05f) << "darker where the cube hides the sky";
    EXPECT_GT(mirrored.r - mirrored.b, 0.005f) << "the red cube in the ground";
    EXPECT_LT(mirrored.b, open.b) << "the mirror takes its share of the background";
}

// A colour background shows in the corners; the map still lights the cube.
TEST(EnvironmentRender, BackgroundColourShowsWhileTheMapLights)
{
    const vyr::pt::FloatFrame mapped = render(uniform());
    EnvironmentPtr env = uniform();
    env->setBackgroundType(BackgroundColor);
    env->setBackgroundColor(vyrColor(0.1f, 0.3f, 0.9f));
    const vyr::pt::FloatFrame coloured = render(env);
    expectColour(corners(coloured), vyrColor(0.1f, 0.3f, 0.9f), 1e-3f);
    expectColour(corners(mapped), vyrColor(1.f), 1e-3f);
    const vyrColor lit = surfaces(coloured), before = surfaces(mapped);
    EXPECT_NEAR(lit.r, before.r, 0.1f * before.r) << "the cube keeps its light";
}

// A plain backplate image of one colour (sRGB bytes).
std::string plateFile(const testsupport::TempDir &dir)
{
    vyrImage_data plate;
    plate.width = plate.height = 4;
    plate.channels = 3;
    plate.srgb = true;
    for (int i = 0; i < 16; ++i)
        plate.pixels.insert(plate.pixels.end(), {200 / 255.f, 60 / 255.f, 30 / 255.f});
    const std::string file = dir.file("plate.png");
    std::string error;
    EXPECT_TRUE(vyr_image_save(file, "png", plate, &error)) << error;
    return file;
}

// A backplate image fills the frame behind the scene.
TEST(EnvironmentRender, BackplateShowsInTheCorners)
{
    testsupport::TempDir dir;
    const std::string file = plateFile(dir);
    EnvironmentPtr env = uniform();
    env->setBackgroundType(BackgroundBackplate);
    env->setBackplateName(file);
    const vyr::pt::FloatFrame frame = render(env);
    expectColour(corners(frame), vyrColor(srgbToLinear(200 / 255.f), srgbToLinear(60 / 255.f), srgbToLinear(30 / 255.f)),
                 0.01f);
    EXPECT_GT(surfaces(frame).r, 0.1f) << "the map lights the cube";
}

// The map's radiance is (gain x painted)^(1 / gamma): the sky of a grey map
// of 0.25 reads 0.25^(1 / 2.2) at gamma 2.2, and the lit cube brightens with
// it.
TEST(EnvironmentRender, GammaFollowsThePowerLaw)
{
    const vyr::pt::FloatFrame linear = render(uniform(0.25f));
    EnvironmentPtr env = uniform(0.25f);
    env->setMapGamma(2.2f);
    const vyr::pt::FloatFrame raised = render(env);
    const float want = std::pow(0.25f, 1 / 2.2f);
    expectColour(corners(linear), vyrColor(0.25f), 2e-3f);
    expectColour(corners(raised), vyrColor(want), 2e-3f * want);
    // Light scales the same way under a uniform sky; 10 % for the noise of
    // 32 passes.
    const float ratio = surfaces(raised).r / surfaces(linear).r;
    EXPECT_NEAR(ratio, want / 0.25f, 0.1f * want / 0.25f);
}

// "Adjust Brightness": the backplate takes the environment's brightness and
// contrast (gain and gamma) as the map does, in the real-time view and in
// the final render; without it a brightness change leaves the plate as it is.
TEST(EnvironmentRender, AnAdjustedBackplateTakesTheEnvironmentsBrightnessAndGamma)
{
    testsupport::TempDir dir;
    const std::string file = plateFile(dir);
    const vyrColor linear(srgbToLinear(200 / 255.f), srgbToLinear(60 / 255.f), srgbToLinear(30 / 255.f));
    const auto plate = [&](bool adjust, float gain, float gamma, bool finalRender) {
        EnvironmentPtr env = uniform();
        env->setBackgroundType(BackgroundBackplate);
        env->setBackplateName(file);
        env->setBackplateAdjust(adjust);
        env->setMapGain(gain);
        env->setMapGamma(gamma);
        return corners(render(env, std::string(), 8, finalRender));
    };
    const auto adjusted = [](float v, float gain, float gamma) { return std::pow(gain * v, 1.f / gamma); };
    for (const bool finalRender : {false, true}) {
        SCOPED_TRACE(finalRender ? "final render" : "real-time view");
        expectColour(plate(false, 1.f, 1.f, finalRender), linear, 0.01f);
        expectColour(plate(false, 2.f, 1.f, finalRender), linear, 0.01f);
        expectColour(plate(true, 1.f, 1.f, finalRender), linear, 0.01f);
        expectColour(plate(true, 2.f, 1.f, finalRender), vyrColor(2.f * linear.r, 2.f * linear.g, 2.f * linear.b),
                     0.02f);
        expectColour(plate(true, 1.5f, 2.f, finalRender),
                     vyrColor(adjusted(linear.r, 1.5f, 2.f), adjusted(linear.g, 1.5f, 2.f), adjusted(linear.b, 1.5f, 2.f)),
                     0.02f);
    }
}
