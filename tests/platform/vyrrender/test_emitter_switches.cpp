// Emissive surfaces' switches: the faces that emit and which rays meet them,
// measured in the pictures they give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "wallscene.h"

namespace {

using vyrrendertest::Scene;

constexpr int kN = 16;
constexpr float kRadiance = 5.f;

// A grey wall at z = -5 seen by a camera at the origin against black, and a
// unit square of the emitter `light` (shader 3) at z = -3, its front (by
// winding) towards the wall or towards the camera.
std::string scene(const std::string &light, bool facingCamera)
{
    const std::string square = facingCamera ? "      0 2 1\n      0 3 2\n" : "      0 1 2\n      0 2 3\n";
    return vyrrendertest::greyWallScene("20.0") +
           light +
           "material \"Light\" {\n  slot 0 @3\n  id 1\n}\n"
           "object \"Panel\" visible {\n  mesh {\n    positions 4 (\n      -0.5 -0.5 -3\n      -0.5 0.5 -3\n"
           "      0.5 0.5 -3\n      0.5 -0.5 -3\n    )\n    triangles 2 (\n" +
           square + "    )\n  }\n  material_ref 1\n}\n";
}

std::string meshLight(const std::string &switches)
{
    return "shader \"vyr_mesh_light\" 3 {\n  color rgb(1, 1, 1)\n  intensity " + std::to_string(kRadiance) + "\n" +
           switches + "}\n";
}

// The mean red of the middle 4 x 4 pixels: the panel covers them (its
// half width 0.5 at 3 units fills 9.5 degrees of the 10 either side).
double middle(const std::string &text, int passes)
{
    const vyr::pt::FloatFrame frame = vyrrendertest::renderText(text, kN, passes, 3);
    double sum = 0;
    for (int y = kN / 2 - 2; y < kN / 2 + 2; ++y)
        for (int x = kN / 2 - 2; x < kN / 2 + 2; ++x)
            sum += frame.rgba[size_t(4 * (y * kN + x))];
    return sum / 16;
}

// What the wall shows right behind the panel's middle, lit by the panel's
// front: a unit square of radiance L two units away, on its axis, gives
// E = pi L F, F the view factor of its four corner rectangles, and the
// grey diffuse wall 0.5 / pi E.
double wallBehindPanel()
{
    const double x = 0.25;
    const double corner = (2 * x / std::sqrt(1 + x * x) * std::atan(x / std::sqrt(1 + x * x))) / (2 * M_PI);
    return 0.5 / M_PI * M_PI * kRadiance * 4 * corner;
}

// What the middle pixels see on average on the wall lit by the panel's
// front `h` units away: at each point, the view factor of the panel as
// four rectangles with a corner above the point (sides a h and b h).
double wallNearPanel(double h)
{
    const auto corner = [](double a, double b) {
        const double ra = std::sqrt(1 + a * a), rb = std::sqrt(1 + b * b);
        return (a / ra * std::atan(b / ra) + b / rb * std::atan(a / rb)) / (2 * M_PI);
    };
    const double half = 5 * std::tan(10 * M_PI / 180);
    double sum = 0;
    for (int y = kN / 2 - 2; y < kN / 2 + 2; ++y)
        for (int x = kN / 2 - 2; x < kN / 2 + 2; ++x) {
            const double px = (2 * (x + 0.5) / kN - 1) * half, py = (1 - 2 * (y + 0.5) / kN) * half;
            double f = 0;
            for (double w : {0.5 - px, 0.5 + px})
                for (double v : {0.5 - py, 0.5 + py})
                    f += corner(w / h, v / h);
            sum += 0.5 / M_PI * M_PI * kRadiance * f;
        }
    return sum / 16;
}

TEST(EmitterSwitches, OneSidedEmitterIsDarkFromBehind)
{
    const struct {
        const char *what;
        std::string light;
        bool facingCamera;
        double want;
    } cases[] = {
        {"the mesh light's front towards the camera glows", meshLight(""), true, kRadiance},
        {"its back is dark", meshLight(""), false, 0},
        {"with its back switched on it glows both ways", meshLight("  \"apply to back of geometry\" true\n"), false,
         kRadiance},
        {"front switched off, back on: dark in front", meshLight(
             "  \"apply to front of geometry\" false\n  \"apply to back of geometry\" true\n"), true, 0},
        {"a one-sided emissive material's back is dark",
         "shader \"vyr_emissive\" 3 {\n  color rgb(1, 1, 1)\n  intensity " + std::to_string(kRadiance) + "\n}\n",
         false, 0},
        {"a two-sided one glows from behind",
         "shader \"vyr_emissive\" 3 {\n  color rgb(1, 1, 1)\n  intensity " + std::to_string(kRadiance) +
             "\n  twosided true\n}\n",
         false, kRadiance},
    };
    for (const auto &c : cases) {
        const double got = middle(scene(c.light, c.facingCamera), 4);
        if (c.want > 0)
            EXPECT_NEAR(got / c.want, 1.0, 0.02) << c.what;
        else
            EXPECT_LT(got, 0.01 * kRadiance) << c.what;
    }
}

TEST(EmitterSwitches, InvisibleEmitterLightsTheSceneButDoesNotShow)
{
    // The panel's front lights the wall; the camera sees the wall through it.
    const double hidden = middle(scene(meshLight("  \"visible to the eye\" false\n"), false), 256);
    EXPECT_NEAR(hidden / wallBehindPanel(), 1.0, 0.05);
    // Facing the camera it still does not show (nor light the wall).
    const double away = middle(scene(meshLight("  \"visible to the eye\" false\n"), true), 16);
    EXPECT_LT(away, 0.002) << "neither the panel nor a lit wall";
    // Seen, its back hides the lit wall.
    EXPECT_LT(middle(scene(meshLight(""), false), 16), 0.01 * kRadiance);
}

// The grey wall scene with the wall made a smooth mirror, and the panel
// behind the camera (z = 3) facing it: the camera sees the panel only in
// the mirror, 8 units away along the reflected ray.
std::string mirrored(const std::string &light)
{
    std::string text = scene(light, false);
    const std::string grey = "base_color rgb(0.5, 0.5, 0.5)\n  specular 0\n  roughness 1\n";
    text.replace(text.find(grey), grey.size(), "base_color rgb(1, 1, 1)\n  metallic 1\n  roughness 0\n");
    for (size_t at = text.find(" -3\n"); at != std::string::npos; at = text.find(" -3\n"))
        text.replace(at, 4, " 3\n");
    return text;
}

TEST(EmitterSwitches, EmitterHiddenFromReflectionsStillLightsByItsSamples)
{
    const double seen = middle(mirrored(meshLight("")), 4);
    EXPECT_GT(seen, 0.5 * kRadiance) << "the mirror shows the panel";
    EXPECT_LT(middle(mirrored(meshLight("  \"visible in reflections\" false\n")), 4), 0.01 * kRadiance)
        << "the mirror shows the black behind it";
    // Bounced rays pass through the panel, so its light on the wall comes
    // by light sampling alone, at its full weight. Half a unit from the wall
    // the panel fills so much of its view that bounced rays would have
    // brought much of that light.
    std::string close =
        scene(meshLight("  \"visible to the eye\" false\n  \"visible in reflections\" false\n"), false);
    for (size_t at = close.find(" -3\n"); at != std::string::npos; at = close.find(" -3\n"))
        close.replace(at, 4, " -4.5\n");
    EXPECT_NEAR(middle(close, 256) / wallNearPanel(0.5), 1.0, 0.05);
}

TEST(EmitterSwitches, EmitterHiddenFromShadowsCastsNone)
{
    // A 10 W/sr point light at (0, 0.5, -1) (a tiny carrier, out of the
    // picture) lights the wall through the panel, which glows towards the
    // camera only: 0.5 / pi * 10 cos / d^2 on the grey wall where nothing is
    // in the way, at the points the middle pixels see.
    const std::string bulb = "shader \"vyr_point_light\" 4 {\n  intensity 10.0\n}\n"
                             "material \"Bulb\" {\n  slot 0 @4\n  id 2\n}\n"
                             "object \"Bulb\" visible {\n  mesh {\n    positions 3 (\n      -0.01 0.5 -1\n"
                             "      0.01 0.5 -1\n      0 0.51 -1\n    )\n    triangles 1 (\n      0 1 2\n    )\n  }\n"
                             "  material_ref 2\n}\n";
    double open = 0;
    const double half = 5 * std::tan(10 * M_PI / 180);
    for (int y = kN / 2 - 2; y < kN / 2 + 2; ++y)
        for (int x = kN / 2 - 2; x < kN / 2 + 2; ++x) {
            const double wx = (2 * (x + 0.5) / kN - 1) * half, wy = (1 - 2 * (y + 0.5) / kN) * half;
            const double d2 = wx * wx + (0.5 - wy) * (0.5 - wy) + 16;
            open += 0.5 / M_PI * 10 * (4 / std::sqrt(d2)) / d2 / 16;
        }
    const struct {
        const char *what;
        std::string switches;
        double want;
    } cases[] = {
        {"hidden from the eye, the panel still shadows the wall", "  \"visible to the eye\" false\n", 0},
        {"hidden from shadows too, the wall is lit through it",
         "  \"visible to the eye\" false\n  \"visible in shadows\" false\n", open},
        {"casting no shadow, it still shows", "  \"visible in shadows\" false\n", kRadiance},
    };
    for (const auto &c : cases) {
        const double got = middle(scene(meshLight(c.switches), true) + bulb, 16);
        if (c.want > 0)
            EXPECT_NEAR(got / c.want, 1.0, 0.03) << c.what;
        else
            EXPECT_LT(got, 0.01 * open) << c.what;
    }
}

} // namespace

namespace {

// The emission the converted panel's instance glows with.
vyrColor panelEmission(const std::string &light, const std::string &transform)
{
    std::string text = scene(light, false);
    text.insert(text.rfind("  material_ref 1\n"), "  transform " + transform + "\n");
    Scene s;
    std::string error;
    EXPECT_TRUE(vyr_scene_parse_text(s.scene, text, error)) << error;
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(s.scene, 8, 8);
    EXPECT_EQ(desc.instances.size(), 2u);
    if (desc.instances.size() != 2)
        return vyrColor(-1.f);
    return desc.materials.at(desc.instances[1].material).emission;
}

TEST(EmitterSwitches, MeshLightPowerSpreadsOverItsSurfaceAndFaces)
{
    const std::string unit = "matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)";
    // Twice as wide and high: four times the area.
    const std::string large = "matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)";
    const auto light = [](const std::string &values) {
        return "shader \"vyr_mesh_light\" 3 {\n  color rgb(1, 0.5, 0.25)\n  intensity 2.0\n" + values + "}\n";
    };
    const struct {
        const char *what;
        std::string values, transform;
        double red;
    } cases[] = {
        {"power at its default: the intensity", "", unit, 2},
        {"50 W from the front of a unit square", "  power 50.0\n", unit, 50 / M_PI},
        {"four times the area", "  power 50.0\n", large, 50 / M_PI / 4},
        {"from both faces", "  power 50.0\n  \"apply to back of geometry\" true\n", unit, 50 / M_PI / 2},
        {"683 lumens are a watt", "  lumen 683.0\n", unit, 1 / M_PI},
    };
    for (const auto &c : cases) {
        const vyrColor e = panelEmission(light(c.values), c.transform);
        EXPECT_NEAR(e.r, c.red, 1e-4 * c.red) << c.what;
        EXPECT_NEAR(e.g, c.red / 2, 1e-4 * c.red) << c.what << ": the colour stays";
    }
}

} // namespace
