// What the environment's backdrop settings and light carriers change in
// rendered frames: the shadow ground, the background switches, gain and
// gamma (which leave it alone), and a point light inside a visible carrier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "wallscene.h"

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 36;
constexpr uint32_t kGround = 12;

using vyrrendertest::Scene;

// The cube fixture without its floor, so that its ground is the
// environment's shadow ground alone.
struct FloatingCube : Scene {
    FloatingCube()
    {
        std::string error;
        EXPECT_TRUE(vyr_scene_parse_file(scene, testsupport::fixturePath("scenes/cube.qsn").c_str(), error)) << error;
        vyr_object_from_id(scene, kGround)->flags |= VYR_OBJECT_HIDDEN;
    }

    vyrShader *environment() { return vyr_camera_get(scene)->environment_shader; }
    int64_t ask(int request, void *data)
    {
        vyrRay ray;
        ray.scene = scene;
        return vyr_call_info_shader(&ray, environment(), request, data);
    }
};

struct Frame {
    std::vector<float> rgba;
    int width = 0;

    const float *at(int x, int y) const { return &rgba[4 * (size_t(y) * width + x)]; }
};

Frame render(vyrScene *scene, int width = kWidth, int height = kHeight, int passes = 16)
{
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    settings.seed = 3;
    vyr::pt::Renderer renderer(settings);
    renderer.setResolution(width, height);
    renderer.setScene(vyr_scene_to_pt(scene, width, height));
    for (int pass = 0; pass < passes; ++pass)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    Frame out;
    out.rgba.assign(frame.rgba.begin(), frame.rgba.end());
    out.width = width;
    out.rgba.resize(4 * size_t(width) * height);
    return out;
}

// Where the camera ray through the pixel's centre meets the plane y = 0;
// false when it rises.
bool groundPoint(vyrScene *scene, int x, int y, vyrVector &out)
{
    vyr_scene_options(scene)->width = kWidth;
    vyr_scene_options(scene)->height = kHeight;
    vyrRay ray;
    ray.scene = scene;
    if (!ray.make_primary_ray(x, y, 0.5, 0.5) || !(ray.direction.y < -1e-3))
        return false;
    const double t = -ray.origin.y / ray.direction.y;
    out = ray.origin + ray.direction * t;
    return true;
}

// The mean ratio of shadowed to plain background over the ground pixels
// whose ground point lies `from` to `to` out from the cube's side (the
// cube's footprint is |x|, |z| <= 0.5); pixels that show the cube are left
// out.
struct Ring {
    double from, to;
};

double darkening(vyrScene *scene, const Frame &shadowed, const Frame &plain, Ring ring, int *count)
{
    double sum = 0;
    *count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            vyrVector p;
            if (!groundPoint(scene, x, y, p) || plain.at(x, y)[3] > 0)
                continue;
            const double out = std::max(std::fabs(p.x), std::fabs(p.z)) - 0.5;
            if (out < ring.from || out >= ring.to)
                continue;
            sum += shadowed.at(x, y)[1] / plain.at(x, y)[1];
            ++*count;
        }
    return *count ? sum / *count : 0;
}

TEST(FrameEffects, ShadowGroundDarkensTheBackgroundUnderTheCubeOnly)
{
    FloatingCube cube;
    const Frame shadowed = render(cube.scene);
    uint8_t off = 0;
    ASSERT_EQ(cube.ask(VYR_INFO_GROUND_SHADOWS, &off), 1);
    const Frame plain = render(cube.scene);

    int near = 0, far = 0;
    const double nearRatio = darkening(cube.scene, shadowed, plain, {0.0, 0.15}, &near);
    const double farRatio = darkening(cube.scene, shadowed, plain, {1.5, 2.5}, &far);
    ASSERT_GT(near, 3);
    ASSERT_GT(far, 10);
    EXPECT_LT(nearRatio, 0.8) << "the cube's foot stands in its shadow";
    EXPECT_GT(farRatio, 0.9) << "open ground shows the plain background";
    EXPECT_LE(farRatio, 1.0 + 1e-6);
    // The sky above the horizon is the same either way.
    for (int x = 0; x < kWidth; ++x)
        EXPECT_FLOAT_EQ(shadowed.at(x, 0)[1], plain.at(x, 0)[1]) << x;
    // The ground itself never shows: no coverage outside the cube.
    EXPECT_EQ(shadowed.at(0, kHeight - 1)[3], 0.f);
}

// The shadow colour tints a full shadow: the same samples darken by
// colour + (1 - colour) x the black shadow's share.
TEST(FrameEffects, ShadowColourSetsTheStrength)
{
    double black = 0;
    for (float colour : {0.f, 0.5f, 1.f}) {
        FloatingCube cube;
        float rgb[3] = {colour, colour, colour};
        ASSERT_EQ(cube.ask(VYR_INFO_SHADOW_COLOR, rgb), 1);
        const Frame shadowed = render(cube.scene);
        uint8_t off = 0;
        cube.ask(VYR_INFO_GROUND_SHADOWS, &off);
        const Frame plain = render(cube.scene);
        int count = 0;
        const double ratio = darkening(cube.scene, shadowed, plain, {0.0, 0.15}, &count);
        ASSERT_GT(count, 3);
        if (colour == 0.f)
            black = ratio;
        EXPECT_NEAR(ratio, colour + (1 - colour) * black, 1e-3) << colour;
    }
    EXPECT_LT(black, 0.8);
}

// The top left pixel shows the sky; the centre shows the cube.
TEST(FrameEffects, BackgroundSwitchesHideTheBackdropButNotItsLight)
{
    const vyrColor sky(0.55f, 0.7f, 0.95f);
    for (int request : {VYR_INFO_BACKGROUND_VISIBLE, VYR_INFO_ENV_VISIBLE}) {
        FloatingCube cube;
        const Frame shown = render(cube.scene, kWidth, kHeight, 2);
        EXPECT_NEAR(shown.at(0, 0)[2], sky.b, 1e-5) << request;
        uint8_t off = 0, on = 1;
        ASSERT_EQ(cube.ask(request, &off), 1);
        const Frame hidden = render(cube.scene, kWidth, kHeight, 2);
        EXPECT_EQ(hidden.at(0, 0)[2], 0.f) << request;
        EXPECT_EQ(hidden.at(0, 0)[3], 0.f) << request;
        EXPECT_GT(hidden.at(kWidth / 2, kHeight / 2)[0], 0.05f) << "the environment still lights the cube";
        ASSERT_EQ(cube.ask(request, &on), 1);
        const Frame again = render(cube.scene, kWidth, kHeight, 2);
        EXPECT_NEAR(again.at(0, 0)[2], sky.b, 1e-5) << request;
    }
}

// The background gain and gamma are the display's, which the image style
// applies to the whole frame: the traced background stays linear, whatever
// they are, and the shader hands them back as they were given.
TEST(FrameEffects, GainAndGammaLeaveTheTracedBackgroundLinear)
{
    const float sky = 0.95f;  // blue of the cube fixture's sky
    const struct {
        const char *what;
        float gamma, gain;
        bool adjustBackplate;
    } cases[] = {
        {"neutral", 1.f, 1.f, false},
        {"gain", 1.f, 0.5f, false},
        {"gamma", 2.f, 1.f, false},
        {"both", 2.f, 0.5f, false},
        {"an adjusted backplate", 2.f, 0.5f, true},
    };
    for (const auto &c : cases) {
        FloatingCube cube;
        float gamma = c.gamma, gain = c.gain;
        ASSERT_EQ(cube.ask(VYR_INFO_GAMMA, &gamma), 1);
        ASSERT_EQ(cube.ask(VYR_INFO_GAIN, &gain), 1);
        if (c.adjustBackplate) {
            unsigned char settings[kVyrEnvSettingsSize] = {};
            ASSERT_EQ(cube.ask(VYR_INFO_ENV_SETTINGS, settings), 1);
            settings[kVyrEnvSettingsAdjustBackplate] = 1;
            ASSERT_EQ(cube.ask(VYR_INFO_BACKPLATE, settings), 1);
        }
        const Frame frame = render(cube.scene, kWidth, kHeight, 1);
        EXPECT_NEAR(frame.at(0, 0)[2], sky, 1e-4) << c.what;
        // A zero hands nothing over and reads the values back.
        float readGamma = 0, readGain = 0;
        cube.ask(VYR_INFO_GAMMA, &readGamma);
        cube.ask(VYR_INFO_GAIN, &readGain);
        EXPECT_EQ(readGamma, c.gamma) << c.what;
        EXPECT_EQ(readGain, c.gain) << c.what;
    }
}

// A grey wall at z = -5 before a camera at the origin, against black, and a
// point light in the middle of a closed box (a lamp) up and right of the
// view's centre.
std::string lampScene(float intensity)
{
    std::string text =
        vyrrendertest::greyWallScene("40.0") + "shader \"vyr_point_light\" 3 {\n  intensity " +
        std::to_string(intensity) +
        "\n}\n"
        "material \"Lamp\" {\n  slot 0 @3\n  id 1\n}\n"
        "object \"Lamp\" visible {\n  mesh {\n    positions 8 (\n"
        "      -0.15 -0.15 -0.15  0.15 -0.15 -0.15  0.15 0.15 -0.15  -0.15 0.15 -0.15\n"
        "      -0.15 -0.15 0.15  0.15 -0.15 0.15  0.15 0.15 0.15  -0.15 0.15 0.15\n    )\n"
        "    triangles 12 (\n      0 2 1  0 3 2  4 5 6  4 6 7  0 1 5  0 5 4\n"
        "      3 6 2  3 7 6  0 4 7  0 7 3  1 2 6  1 6 5\n    )\n  }\n"
        "  material_ref 1\n"
        "  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.6, 0, -3, 1)\n}\n";
    return text;
}

TEST(FrameEffects, PointLightInsideItsVisibleCarrierStillLightsTheWall)
{
    constexpr int kSide = 16;
    float wall[2], lamp[2];
    int i = 0;
    for (float intensity : {0.f, 10.f}) {
        Scene scene;
        std::string error;
        ASSERT_TRUE(vyr_scene_parse_text(scene.scene, lampScene(intensity), error)) << error;
        const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene.scene, kSide, kSide);
        ASSERT_EQ(desc.lights.size(), 1u);
        ASSERT_EQ(desc.instances.size(), 2u) << "the carrier stays in the scene";
        EXPECT_EQ(desc.lights[0].carrier, 1u) << "and the light knows it";
        const Frame frame = render(scene.scene, kSide, kSide, 8);
        wall[i] = frame.at(8, 8)[0];
        lamp[i] = frame.at(12, 8)[0];
        ++i;
    }
    // 10 W/sr about two units from a grey diffuse wall: 0.5 / pi * 10 / 4.
    EXPECT_GT(wall[1], 0.25f);
    EXPECT_GT(wall[1], 5 * wall[0]) << "the lamp's own glow alone lights it little";
    for (float seen : lamp)
        EXPECT_NEAR(seen, 1.f, 0.05f) << "the lamp shows in its glow";
}

}  // namespace
