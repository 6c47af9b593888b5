#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/testsupport.h"
#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/render/vyrscenetopt_parts.h"
#include "vyrrender/shaders/vyrshader.h"
#include "vyrrender/shaders/vyrshaderdef.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "wallscene.h"

namespace {

struct ShaderDelete {
    void operator()(vyrShader *s) const { vyr_shader_delete(s); }
};
using ShaderPtr = std::unique_ptr<vyrShader, ShaderDelete>;

ShaderPtr make(const char *name)
{
    const vyrShader_definition *def = vyr_shader_definition_find(name);
    EXPECT_NE(def, nullptr) << name;
    return ShaderPtr(def ? vyr_shader_create(def) : nullptr);
}

void setColor(vyrShader *s, const char *name, float r, float g, float b)
{
    const float rgb[3] = {r, g, b};
    std::memcpy(vyr_shader_parameter_slot(s, vyr_shader_parameter_find(s, name)), rgb, sizeof rgb);
}

TEST(MaterialShaders, CatalogueHasTheFamilyWithMarkedHelp)
{
    for (const char *name : {"vyr_advanced", "vyr_composite", "vyr_bumpmap", "vyr_texture_preview", "vyr_fade",
                             "vyr_cutaway", "vyr_mesh_light", "vyr_point_light", "vyr_spotlight", "vyr_ies_light"})
        EXPECT_NE(vyr_shader_definition_find(name), nullptr) << name;
    ShaderPtr advanced = make("vyr_advanced");
    EXPECT_NE(std::strstr(vyr_shader_parameter_help(advanced.get(), "diffuse"), "-color-"), nullptr);
    EXPECT_NE(std::strstr(vyr_shader_parameter_help(advanced.get(), "specular"), "-specular-"), nullptr);
}

TEST(MaterialShaders, WrappersRenderTheMaterialInside)
{
    ShaderPtr advanced = make("vyr_advanced");
    setColor(advanced.get(), "diffuse", 0.1f, 0.2f, 0.9f);
    ShaderPtr bump = make("vyr_bumpmap");
    vyrShader *inner = advanced.get();
    std::memcpy(vyr_shader_parameter_slot(bump.get(), vyr_shader_parameter_find(bump.get(), "shader")), &inner,
                sizeof inner);
    vyr::pt::Material out;
    ASSERT_TRUE(vyr_surface_shader_to_pt(bump.get(), out));
    EXPECT_FLOAT_EQ(out.baseColor.b, 0.9f);
    EXPECT_FLOAT_EQ(out.baseColor.r, 0.1f);
    // A wrapper with nothing inside is not a surface the tracer knows.
    ShaderPtr empty = make("vyr_cutaway");
    EXPECT_FALSE(vyr_surface_shader_to_pt(empty.get(), out));
}

TEST(MaterialShaders, TextureFilesAnswerCountAndNames)
{
    ShaderPtr advanced = make("vyr_advanced");
    char *file = vyr_string_dup("wood.png");
    std::memcpy(vyr_shader_parameter_slot(advanced.get(), vyr_shader_parameter_find(advanced.get(), "diffuse_map")),
                &file, sizeof file);
    ASSERT_EQ(vyr_call_info_shader(nullptr, advanced.get(), VYR_INFO_TEXTURE_COUNT, nullptr), 1);
    const char *names[1] = {nullptr};
    vyr_call_info_shader(nullptr, advanced.get(), VYR_INFO_TEXTURE_NAMES, names);
    EXPECT_STREQ(names[0], "wood.png");
}

} // namespace

namespace {

void setFloat(vyrShader *s, const char *name, float v)
{
    std::memcpy(vyr_shader_parameter_slot(s, vyr_shader_parameter_find(s, name)), &v, sizeof v);
}

TEST(LightShaders, PointLightsSitInTheMiddleOfTheirCarrier)
{
    // A carrier spanning x 2..4 around its own origin, placed 5 up.
    vyr::pt::Mesh carrier;
    carrier.positions = {{2, 0, 0}, {4, 0, 0}, {3, 1, 0}};
    vyrMatrix placed;
    placed.m[13] = 5;
    const struct {
        const char *definition;
        vyr::pt::LightType type;
    } cases[] = {
        {"vyr_point_light", vyr::pt::LightType::Point},
        {"vyr_spotlight", vyr::pt::LightType::Spot},
        {"vyr_ies_light", vyr::pt::LightType::Point},
    };
    for (const auto &c : cases) {
        ShaderPtr light = make(c.definition);
        setColor(light.get(), "color", 1, 0.5f, 0.25f);
        setFloat(light.get(), "intensity", 3);
        vyr::pt::SceneDesc out;
        ASSERT_TRUE(vyr_light_to_pt(light.get(), placed, carrier, out)) << c.definition;
        ASSERT_EQ(out.lights.size(), 1u) << c.definition;
        const vyr::pt::Light &l = out.lights[0];
        EXPECT_EQ(l.type, c.type) << c.definition;
        EXPECT_DOUBLE_EQ(l.position.x, 3) << c.definition;
        EXPECT_DOUBLE_EQ(l.position.y, 5.5) << c.definition;
        EXPECT_FLOAT_EQ(l.intensity, 3) << c.definition;
        EXPECT_FLOAT_EQ(l.color.g, 0.5f) << c.definition;
    }
    // The point light's offset is in the carrier's space.
    ShaderPtr point = make("vyr_point_light");
    const vyrVector offset(0, 0, 2);
    std::memcpy(vyr_shader_parameter_slot(point.get(), vyr_shader_parameter_find(point.get(), "position")), &offset,
                sizeof offset);
    vyrMatrix turned;
    turned.rotate_deg(90, 0, 0);
    vyr::pt::SceneDesc out;
    ASSERT_TRUE(vyr_light_to_pt(point.get(), turned, vyr::pt::Mesh(), out));
    EXPECT_NEAR(out.lights[0].position.y, -2, 1e-9);
    // Mesh lights glow instead; surfaces are no lights.
    for (const char *other : {"vyr_mesh_light", "vyr_advanced"}) {
        ShaderPtr shader = make(other);
        EXPECT_FALSE(vyr_light_to_pt(shader.get(), placed, carrier, out)) << other;
    }
    EXPECT_FALSE(vyr_light_to_pt(nullptr, placed, carrier, out));
    EXPECT_EQ(out.lights.size(), 1u);
}

TEST(LightShaders, MeshLightGlowsInItsColourTimesIntensity)
{
    ShaderPtr light = make("vyr_mesh_light");
    setColor(light.get(), "color", 1, 0.5f, 0);
    setFloat(light.get(), "intensity", 4);
    vyr::pt::Material out;
    ASSERT_TRUE(vyr_surface_shader_to_pt(light.get(), out));
    EXPECT_FLOAT_EQ(out.emission.r, 4);
    EXPECT_FLOAT_EQ(out.emission.g, 2);
}

using vyrrendertest::Scene;

// A grey wall at z = -5 seen by a camera at the origin against black, and
// `light` (shader 3) on a tiny carrier placed by `transform`.
std::string litWall(const std::string &light, const std::string &transform)
{
    std::string text = vyrrendertest::greyWallScene("40.0");
    if (light.empty())
        return text;
    return text + light + "material \"Light\" {\n  slot 0 @3\n  id 1\n}\n"
                          "object \"Bulb\" visible {\n  mesh {\n    positions 3 (\n      -0.01 0 0\n"
                          "      0.01 0 0\n      0 0.01 0\n    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n"
                          "  material_ref 1\n  transform " +
                  transform + "\n}\n";
}

constexpr int kSize = 16;

vyr::pt::FloatFrame render(const std::string &text, int size = kSize, int passes = 4)
{
    return vyrrendertest::renderText(text, size, passes, 5);
}

float red(const vyr::pt::FloatFrame &frame, int x, int y) { return frame.rgba[size_t(4 * (y * kSize + x))]; }

TEST(LightShaders, PointLightLightsTheWallInFrontOfIt)
{
    const std::string light = "shader \"vyr_point_light\" 3 {\n  intensity 10.0\n}\n";
    const std::string twoInFront = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1)";
    const vyr::pt::FloatFrame dark = render(litWall("", ""));
    const vyr::pt::FloatFrame lit = render(litWall(light, twoInFront));
    EXPECT_LT(red(dark, 8, 8), 1e-4f);
    // 10 W/sr two units away on a grey diffuse wall: 0.5 / pi * 10 / 4.
    EXPECT_NEAR(red(lit, 8, 8), 0.4f, 0.05f) << "the bulb's own geometry neither shows nor shades";
    EXPECT_GT(red(lit, 8, 8), 2 * red(lit, 0, 0)) << "brightest under the light";
    EXPECT_GT(red(lit, 0, 0), 1e-3f);
}

TEST(LightShaders, SpotLightLightsInsideItsConeOnly)
{
    // The carrier turned so its own -y, the spot's default direction, faces
    // the wall four units away: the 8 degree cone is about half a unit wide.
    const std::string spot =
        "shader \"vyr_spotlight\" 3 {\n  intensity 10.0\n  inner_angle 5.0\n  outer_angle 8.0\n}\n";
    const std::string facingWall = "matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -1, 1)";
    const vyr::pt::FloatFrame frame = render(litWall(spot, facingWall));
    // Full intensity inside: 0.5 / pi * 10 / 16.
    EXPECT_NEAR(red(frame, 8, 8), 0.1f, 0.02f);
    EXPECT_NEAR(red(frame, 7, 7), 0.1f, 0.02f);
    for (const auto &outside : {std::pair<int, int>{12, 8}, {8, 3}, {0, 0}, {15, 15}})
        EXPECT_LT(red(frame, outside.first, outside.second), 1e-4f) << outside.first << "," << outside.second;
}

TEST(LightShaders, SpotConeComesFromItsAngleAndFullFraction)
{
    const struct {
        float angle, fullFraction, inner, outer;  // as set; NaN: left at the default
        float wantInner, wantOuter;
    } cases[] = {
        {std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""), 20.1f, 30.f},
        {40, 0.5f, std::nanf(""), std::nanf(""), 10, 20},
        {90, 0, std::nanf(""), std::nanf(""), 0, 45},
        {50, 1, 3, 4, 25, 25},  // the full width wins over the older half angles
        {std::nanf(""), std::nanf(""), 5, 8, 5, 8},  // an older file's half angles
        {400, 1.5f, std::nanf(""), std::nanf(""), 90, 90},
        {-3, -1, std::nanf(""), std::nanf(""), 0, 0},
    };
    for (const auto &c : cases) {
        ShaderPtr spot = make("vyr_spotlight");
        const std::pair<const char *, float> values[] = {
            {"angle", c.angle}, {"full_fraction", c.fullFraction}, {"inner_angle", c.inner}, {"outer_angle", c.outer}};
        for (const auto &[name, value] : values)
            if (!std::isnan(value))
                setFloat(spot.get(), name, value);
        vyr::pt::SceneDesc out;
        ASSERT_TRUE(vyr_light_to_pt(spot.get(), vyrMatrix(), vyr::pt::Mesh(), out));
        EXPECT_NEAR(out.lights[0].spotInner, c.wantInner, 1e-4f) << c.angle << " " << c.fullFraction;
        EXPECT_NEAR(out.lights[0].spotOuter, c.wantOuter, 1e-4f) << c.angle << " " << c.fullFraction;
    }
    // A NaN angle falls back to the default cone instead of darkening the light.
    ShaderPtr spot = make("vyr_spotlight");
    setFloat(spot.get(), "angle", std::nanf(""));
    vyr::pt::SceneDesc out;
    ASSERT_TRUE(vyr_light_to_pt(spot.get(), vyrMatrix(), vyr::pt::Mesh(), out));
    EXPECT_FLOAT_EQ(out.lights[0].spotOuter, 30.f);
}

// Where, walking out from the centre of the lit disc along one axis of the
// picture, the spot's share of full intensity first falls below `level`:
// the distance from the axis on the wall, interpolated between pixels.
double crossing(const std::vector<double> &share, const std::vector<double> &radius, double level)
{
    for (size_t i = 1; i < share.size(); ++i)
        if (share[i] < level && share[i - 1] >= level)
            return radius[i - 1] + (radius[i] - radius[i - 1]) * (share[i - 1] - level) / (share[i - 1] - share[i]);
    return -1;
}

TEST(LightShaders, SpotLitDiscHasTheRadiusAndFalloffOfItsCone)
{
    // The spot 3 units from the wall, its 40 degree cone lit fully over
    // half its half angle: a disc of radius 3 tan 20 whose outer part,
    // from 3 tan 10 outwards, fades.
    const std::string spot =
        "shader \"vyr_spotlight\" 3 {\n  intensity 10.0\n  angle 40.0\n  full_fraction 0.5\n}\n";
    const std::string facingWall = "matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -2, 1)";
    constexpr int kN = 200;
    const vyr::pt::FloatFrame frame = render(litWall(spot, facingWall), kN, 16);
    // The bulb's carrier reaches 0.01 along its own y, towards the wall.
    const double h = 3.0 - 0.005, toWall = 5.0;
    const double halfWidth = toWall * std::tan(20.0 * M_PI / 180.0);
    const double cosOuter = std::cos(20.0 * M_PI / 180.0), cosInner = std::cos(10.0 * M_PI / 180.0);
    // The falloff is smooth in the cosine of the angle off the axis: fitting
    // it at two levels gives the cone's edges as the picture shows them.
    const auto smoothLevel = [](double t) { return t * t * (3 - 2 * t); };
    const double lo = 0.2, hi = 0.8;
    double tLo = 0, tHi = 0;
    for (double t = 0; t <= 1; t += 1e-6) {
        if (smoothLevel(t) <= lo)
            tLo = t;
        if (smoothLevel(t) <= hi)
            tHi = t;
    }
    const int c = kN / 2;
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto &step : steps) {
        std::vector<double> share, radius;
        // Start at the pixel whose centre is nearest the axis on this side.
        for (int k = 0; k < c; ++k) {
            const int px = step[0] > 0 ? c + k : step[0] < 0 ? c - 1 - k : c;
            const int py = step[1] > 0 ? c + k : step[1] < 0 ? c - 1 - k : c;
            const double x = (2.0 * (px + 0.5) / kN - 1) * halfWidth, y = (2.0 * (py + 0.5) / kN - 1) * halfWidth;
            const double r = std::hypot(x, y);
            const double cosTheta = h / std::hypot(h, r);
            const double full = 0.5 / M_PI * 10.0 * cosTheta * cosTheta * cosTheta / (h * h);
            share.push_back(frame.rgba[size_t(4 * (py * kN + px))] / full);
            radius.push_back(r);
        }
        EXPECT_NEAR(share[0], 1.0, 0.02) << "full intensity in the middle";
        const double rLo = crossing(share, radius, lo), rHi = crossing(share, radius, hi);
        ASSERT_GT(rLo, 0);
        ASSERT_GT(rHi, 0);
        // cos(angle at r) = cosOuter + t (cosInner - cosOuter) at both levels.
        const double cLo = h / std::hypot(h, rLo), cHi = h / std::hypot(h, rHi);
        const double span = (cHi - cLo) / (tHi - tLo);
        const double cosO = cLo - tLo * span, cosI = cosO + span;
        const double edge = h * std::sqrt(1 - cosO * cosO) / cosO;
        const double full = h * std::sqrt(1 - cosI * cosI) / cosI;
        const double wantEdge = h * std::tan(std::acos(cosOuter)), wantFull = h * std::tan(std::acos(cosInner));
        EXPECT_NEAR(edge / wantEdge, 1.0, 0.02) << step[0] << "," << step[1];
        EXPECT_NEAR((edge - full) / (wantEdge - wantFull), 1.0, 0.02) << step[0] << "," << step[1];
        // Outside the cone nothing.
        EXPECT_LT(share.back(), 1e-4);
    }
}

void setBool(vyrShader *s, const char *name, bool v)
{
    const int32_t word = v ? 1 : 0;
    std::memcpy(vyr_shader_parameter_slot(s, vyr_shader_parameter_find(s, name)), &word, sizeof word);
}

TEST(LightShaders, PowerSpreadsOverTheSphereOrTheSpotsCone)
{
    constexpr double kPi = M_PI;
    // A 90 degree spot lit fully to its edge covers 2 pi (1 - cos 45).
    const double cone = 2 * kPi * (1 - std::cos(kPi / 4));
    const struct {
        const char *definition;
        float power;
        bool lumen, focus;
        double intensity;
    } cases[] = {
        {"vyr_point_light", 100, false, true, 10},  // power at its default: the older intensity
        {"vyr_point_light", 40, false, true, 40 / (4 * kPi)},
        {"vyr_spotlight", 40, false, true, 40 / cone},
        {"vyr_spotlight", 40, false, false, 40 / (4 * kPi)},
        {"vyr_spotlight", 683, true, true, 1 / cone},
        {"vyr_spotlight", 100, true, true, 100 / 683.0 / cone},  // lumens at the default number
        {"vyr_spotlight", -5, false, true, -5 / cone},  // dropped by the tracer
    };
    for (const auto &c : cases) {
        ShaderPtr light = make(c.definition);
        setFloat(light.get(), "intensity", 10);
        setFloat(light.get(), "power", c.power);
        if (std::strcmp(c.definition, "vyr_spotlight") == 0) {
            setFloat(light.get(), "angle", 90);
            setFloat(light.get(), "full_fraction", 1);
            setBool(light.get(), "lumen", c.lumen);
            setBool(light.get(), "focus_power_in_cone", c.focus);
        }
        vyr::pt::SceneDesc out;
        ASSERT_TRUE(vyr_light_to_pt(light.get(), vyrMatrix(), vyr::pt::Mesh(), out));
        EXPECT_NEAR(out.lights[0].intensity, c.intensity, 1e-5 * std::fabs(c.intensity))
            << c.definition << " " << c.power << " " << c.lumen << " " << c.focus;
    }
}

TEST(LightShaders, DoublingALumenPowerDoublesTheIrradiance)
{
    const std::string facingWall = "matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -2, 1)";
    const auto spot = [](float power) {
        return "shader \"vyr_spotlight\" 3 {\n  power " + std::to_string(power) +
               "\n  lumen true\n  angle 90.0\n  full_fraction 1.0\n}\n";
    };
    const vyr::pt::FloatFrame once = render(litWall(spot(2000), facingWall));
    const vyr::pt::FloatFrame twice = render(litWall(spot(4000), facingWall));
    // Straight in front, 3 units away: 0.5 / pi * power / 683 / cone / 9.
    const double h = 3.0 - 0.005, cone = 2 * M_PI * (1 - std::cos(M_PI / 4));
    const double want = 0.5 / M_PI * 2000 / 683.0 / cone / (h * h);
    for (const auto &at : {std::pair<int, int>{8, 8}, {7, 7}, {8, 7}}) {
        EXPECT_NEAR(red(once, at.first, at.second) / want, 1.0, 0.03) << at.first << "," << at.second;
        EXPECT_NEAR(red(twice, at.first, at.second) / red(once, at.first, at.second), 2.0, 0.02)
            << at.first << "," << at.second;
    }
}

TEST(LightShaders, TextureOnASpotsColourLiesOnItsStencilDisc)
{
    testsupport::TempDir dir;
    vyrImage_data image;
    image.width = 2;
    image.height = 1;
    image.channels = 3;
    image.pixels = {1, 0, 0, 0, 0, 1};
    std::string error;
    const std::string file = dir.file("halves.png");
    ASSERT_TRUE(vyr_image_save(file, "png", image, &error)) << error;
    // The carrier's x stays the world's: the image's left half lights the
    // left half of the beam, whatever the disc's diameter.
    const std::string facingWall = "matrix(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -2, 1)";
    for (const char *width : {"0.1", "2.5"}) {
        const std::string spot = "shader \"rtrt_image\" 4 {\n  file \"" + file +
                                 "\"\n}\n"
                                 "shader \"vyr_spotlight\" 3 {\n  intensity 10.0\n  angle 60.0\n"
                                 "  full_fraction 1.0\n  color_stencil_width " +
                                 width + "\n  link color @4\n}\n";
        testsupport::MessageCapture messages;
        const vyr::pt::FloatFrame frame = render(litWall(spot, facingWall));
        EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0) << messages.all();
        // Where the beam meets the middles of the image's two texels (a
        // quarter of the disc in from either side): the filter blends little.
        const float *left = &frame.rgba[size_t(4 * (8 * kSize + 4))];
        const float *right = &frame.rgba[size_t(4 * (8 * kSize + 11))];
        EXPECT_GT(left[0], 0.03f) << width;
        EXPECT_LT(left[2], 0.1f * left[0]) << width;
        EXPECT_GT(right[2], 0.03f) << width;
        EXPECT_LT(right[0], 0.1f * right[2]) << width;
    }
}

// The share of a uniform disc above a straight edge at signed offset u (in
// the disc's radii) from its centre.
double discShare(double u)
{
    u = std::clamp(u, -1.0, 1.0);
    return 0.5 + (u * std::sqrt(1 - u * u) + std::asin(u)) / M_PI;
}

TEST(LightShaders, BulbOfSomeRadiusCastsThePenumbraOfItsSize)
{
    // Behind the camera a bulb 8 units from the wall and a black screen over
    // x < 0, 6 units from the wall: the screen's edge casts a penumbra
    // 2 r 6 / 2 wide around x = 0 on the wall.
    const auto scene = [](float radius) {
        const std::string bulb = "shader \"vyr_point_light\" 3 {\n  intensity 10.0\n  radius " +
                                 std::to_string(radius) + "\n}\n";
        return litWall(bulb, "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1)") +
               "shader \"rtrt_surface\" 4 {\n  base_color rgb(0, 0, 0)\n  specular 0\n  roughness 1\n}\n"
               "material \"Black\" {\n  slot 0 @4\n  id 2\n}\n"
               "object \"Screen\" visible {\n  mesh {\n    positions 4 (\n      -20 -20 1\n      0 -20 1\n"
               "      0 20 1\n      -20 20 1\n    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n  }\n"
               "  material_ref 2\n}\n";
    };
    constexpr int kN = 128;
    const double h = 8.0, toWall = 5.0, halfView = toWall * std::tan(20.0 * M_PI / 180.0);
    // Per column, the pixels' share of the unshadowed bulb's light, averaged
    // over the middle half of the rows (the edge runs along them).
    const auto shares = [&](const vyr::pt::FloatFrame &frame, std::vector<double> &x) {
        std::vector<double> share(kN, 0.0);
        x.clear();
        for (int px = 0; px < kN; ++px) {
            x.push_back((2.0 * (px + 0.5) / kN - 1) * halfView);
            for (int py = kN / 4; py < 3 * kN / 4; ++py) {
                const double y = (2.0 * (py + 0.5) / kN - 1) * halfView;
                const double d2 = h * h + x.back() * x.back() + y * y, cosTheta = h / std::sqrt(d2);
                share[px] += frame.rgba[size_t(4 * (py * kN + px))] / (0.5 / M_PI * 10.0 * cosTheta / d2) / (kN / 2);
            }
        }
        return share;
    };
    // Where the share first rises to `level`, interpolated between pixels.
    const auto rise = [](const std::vector<double> &share, const std::vector<double> &x, double level) {
        for (size_t i = 1; i < share.size(); ++i)
            if (share[i] >= level && share[i - 1] < level)
                return x[i - 1] + (x[i] - x[i - 1]) * (level - share[i - 1]) / (share[i] - share[i - 1]);
        return std::nan("");
    };
    double u25 = 0;
    for (double u = -1; u <= 1; u += 1e-6)
        if (discShare(u) <= 0.25)
            u25 = u;
    for (const float radius : {0.05f, 0.1f}) {
        std::vector<double> x;
        const std::vector<double> share = shares(render(scene(radius), kN, 64), x);
        EXPECT_LT(share.front(), 0.01) << "fully shadowed";
        EXPECT_NEAR(share.back(), 1.0, 0.03) << "fully lit";
        const double width = 2 * (rise(share, x, 0.75) - rise(share, x, 0.25)) / (-2 * u25);
        const double geometric = 2 * radius * 6.0 / 2.0;
        EXPECT_NEAR(width / geometric, 1.0, 0.03) << radius;
    }
    // A point casts a hard edge: from dark to lit within about a pixel.
    std::vector<double> x;
    const std::vector<double> hard = shares(render(scene(0), kN, 16), x);
    EXPECT_LT(rise(hard, x, 0.9) - rise(hard, x, 0.1), 2 * (x[1] - x[0]));
}

} // namespace

#include "support/testsupport.h"
#include "vyrrender/pt/shading/pttexture.h"
#include "vyrrender/images/vyrimageio.h"

namespace {

TEST(Textures, SampleBilinearAndWrap)
{
    vyr::pt::Texture t;
    t.width = 2;
    t.height = 1;
    t.rgb = {1, 0, 0, 0, 0, 1};  // red, blue
    const struct {
        float u, v, r, b;
    } cases[] = {
        {0.25f, 0.5f, 1, 0},    {0.75f, 0.5f, 0, 1},  {0.5f, 0.5f, 0.5f, 0.5f},
        {0.f, 0.5f, 0.5f, 0.5f},  // between the last texel and the first
        {1.25f, 0.9f, 1, 0},    {-0.25f, 0.1f, 0, 1},
    };
    for (const auto &c : cases) {
        const vyrColor s = t.sample(c.u, c.v);
        EXPECT_NEAR(s.r, c.r, 1e-5f) << c.u << "," << c.v;
        EXPECT_NEAR(s.b, c.b, 1e-5f) << c.u << "," << c.v;
    }
    // Far from the origin the coordinate has no fraction left: still a texel.
    const vyrColor far = t.sample(1e30f, -1e30f);
    EXPECT_FLOAT_EQ(far.r + far.b, 1.f);
    EXPECT_FLOAT_EQ(t.sample(std::nanf(""), 0.5f).r, 0.f);
    t.rgb.pop_back();
    EXPECT_FLOAT_EQ(t.sample(0.25f, 0.5f).r, 0.f) << "a short buffer is never read";
}

// Under a white sky: a quad x -1.5..1.5 at z = -5 (u along x) showing the
// rtrt_surface `surface`, and, when given, a second quad below the view.
std::string texturedQuad(const std::string &surface, const std::string &hidden = {})
{
    const std::string quad = "  mesh {\n    positions 4 (\n      -1.5 -1.5 -5\n      1.5 -1.5 -5\n"
                             "      1.5 1.5 -5\n      -1.5 1.5 -5\n    )\n    uvs 4 (\n      0 0\n      1 0\n"
                             "      1 1\n      0 1\n    )\n    triangles 2 (\n      0 1 2\n      0 2 3\n    )\n  }\n";
    std::string text = "//---tovrin:oss:010---\n" + surface +
                       "material \"Painted\" {\n  slot 0 @1\n  id 0\n}\n"
                       "object \"Quad\" visible {\n" +
                       quad + "  material_ref 0\n}\n";
    if (!hidden.empty())
        text += hidden + "material \"Other\" {\n  slot 0 @5\n  id 1\n}\n"
                         "object \"Below\" visible {\n" +
                quad + "  material_ref 1\n  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -20, 0, 1)\n}\n";
    return text + "camera \"Camera 1\" {\n  fov 40.0\n  nested {\n"
                  "    shader \"rtrt_environment\" 2 {\n      color rgb(1, 1, 1)\n    }\n  }\n"
                  "  \"reflection map\" @2\n}\n";
}

std::string imageSurface(const std::string &file)
{
    return "shader \"rtrt_image\" 4 {\n  file \"" + file +
           "\"\n}\n"
           "shader \"rtrt_surface\" 1 {\n  base_color rgb(0, 1, 0)\n  specular 0\n  roughness 1\n"
           "  link base_color @4\n}\n";
}

vyrColor pixel(const vyr::pt::FloatFrame &frame, int x, int y)
{
    const float *p = &frame.rgba[size_t(4 * (y * kSize + x))];
    return vyrColor(p[0], p[1], p[2]);
}

TEST(Textures, QuadShowsItsImageByTextureCoordinates)
{
    testsupport::TempDir dir;
    vyrImage_data image;
    image.width = 2;
    image.height = 1;
    image.channels = 3;
    image.pixels = {1, 0, 0, 0, 0, 1};
    std::string error;
    const std::string file = dir.file("halves.png");
    ASSERT_TRUE(vyr_image_save(file, "png", image, &error)) << error;
    testsupport::MessageCapture messages;
    const vyr::pt::FloatFrame frame = render(texturedQuad(imageSurface(file)));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING), 0) << messages.all();
    for (int y : {5, 8, 11}) {
        for (int x : {4, 5}) {
            const vyrColor c = pixel(frame, x, y);
            EXPECT_GT(c.r, 0.5f) << x << "," << y;
            EXPECT_GT(c.r, 3 * c.b) << x << "," << y;
            EXPECT_LT(c.g, 0.05f) << x << "," << y;
        }
        for (int x : {10, 11}) {
            const vyrColor c = pixel(frame, x, y);
            EXPECT_GT(c.b, 0.5f) << x << "," << y;
            EXPECT_GT(c.b, 3 * c.r) << x << "," << y;
        }
    }
}

TEST(Textures, MissingImageShowsThePlainColourAndSaysSoOnce)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("missing.png");
    // The same file on a second material, through the other way of naming it.
    const std::string other = "shader \"vyr_advanced\" 5 {\n  diffuse rgb(0, 0, 1)\n  diffuse_map \"" + file +
                              "\"\n}\n";
    testsupport::MessageCapture messages;
    const vyr::pt::FloatFrame frame = render(texturedQuad(imageSurface(file), other));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "missing.png"), 1) << messages.all();
    const vyrColor c = pixel(frame, 8, 8);
    EXPECT_GT(c.g, 0.5f);
    EXPECT_LT(c.r + c.b, 0.05f);
}

// One image past the largest size is scaled down (8-bit files as they are
// read, EXR after), and once the set's budget is spent a further image is
// refused; both are said.
TEST(Textures, DecodedTexelsStayWithinTheSetsBudget)
{
    testsupport::TempDir dir;
    auto write = [&](const std::string &name, int width, int height, const char *format) {
        vyrImage_data image;
        image.width = width;
        image.height = height;
        image.channels = 3;
        image.pixels.assign(size_t(width) * height * 3, 0.5f);
        std::string error;
        EXPECT_TRUE(vyr_image_save(dir.file(name), format, image, &error)) << error;
        return dir.file(name);
    };
    const size_t most = 100 * 100;
    vyrTexture_cache cache(most, 3 * most);
    testsupport::MessageCapture messages;
    struct Case {
        std::string file;
        bool scaled;
    };
    const Case cases[] = {
        {write("wide.png", 200, 100, "png"), true},
        {write("wide.exr", 300, 100, "exr"), true},
        {write("fits.png", 100, 90, "png"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto texture = cache.get(c.file.c_str());
        ASSERT_NE(texture, nullptr);
        EXPECT_LE(size_t(texture->width) * size_t(texture->height), most);
        if (c.scaled) {
            EXPECT_NEAR(double(texture->width) / texture->height, c.file.find("exr") != std::string::npos ? 3.0 : 2.0,
                        0.1);
            EXPECT_GT(size_t(texture->width) * size_t(texture->height), most * 9 / 10);
        }
        EXPECT_NEAR(texture->rgb[0], texture->rgb[texture->rgb.size() / 2], 1e-4f) << "a plain image stays plain";
    }
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "scaled down"), 2) << messages.all();
    EXPECT_EQ(cache.get(write("over.png", 80, 80, "png").c_str()), nullptr) << "the budget is spent";
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "memory budget"), 3) << messages.all();
    EXPECT_LE(cache.texels(), 3 * most);
}

} // namespace

namespace {

// A set kept from one conversion to the next (a material edit) hands out the
// images it holds instead of reading them again, reads a file again once it
// changed, and forgets what a conversion no longer asked for; each pass has
// the whole budget, as a set of its own would.
TEST(Textures, KeptSetSharesImagesAcrossConversionsAndFollowsTheFiles)
{
    testsupport::TempDir dir;
    auto write = [&](const std::string &name, int side, float red) {
        vyrImage_data image;
        image.width = image.height = side;
        image.channels = 3;
        image.pixels.assign(size_t(side) * side * 3, 0.f);
        for (size_t i = 0; i < image.pixels.size(); i += 3)
            image.pixels[i] = red;
        std::string error;
        EXPECT_TRUE(vyr_image_save(dir.file(name), "png", image, &error)) << error;
        return dir.file(name);
    };
    const std::string a = write("a.png", 100, 1.f), b = write("b.png", 100, 1.f);
    vyrTexture_cache cache(100 * 100, 100 * 100);
    testsupport::MessageCapture messages;
    cache.begin_pass();
    const auto first = cache.get(a.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.get(b.c_str()), nullptr) << "over the budget";
    cache.drop_unused();
    cache.begin_pass();
    EXPECT_EQ(cache.get(a.c_str()), first) << "the same image, not a second copy";
    cache.drop_unused();

    // Rewritten (another size): read again.
    write("a.png", 50, 0.f);
    cache.begin_pass();
    const auto second = cache.get(a.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->width, 50);
    EXPECT_LT(second->rgb[0], 0.01f);
    cache.drop_unused();
    EXPECT_EQ(cache.texels(), size_t(50 * 50));

    // A conversion that shows `b` alone: `a` makes room for it.
    cache.begin_pass();
    const auto nowB = cache.get(b.c_str());
    ASSERT_NE(nowB, nullptr);
    EXPECT_EQ(nowB->width, 100);
    cache.drop_unused();
    EXPECT_EQ(cache.texels(), size_t(100 * 100));
    EXPECT_EQ(messages.count(VYR_MSG_WARNING, "memory budget"), 1) << messages.all();
}

} // namespace
