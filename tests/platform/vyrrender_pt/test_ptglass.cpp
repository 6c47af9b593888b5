// Glass beyond the smooth surface: rough transmission, absorption by the
// distance travelled inside and thin panes, against what they must give.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptrenderer.h"

using namespace vyr::pt;

namespace {

constexpr int kSize = 32;

FloatFrame render(const SceneDesc &scene, int passes, int width = kSize, int height = kSize)
{
    RenderSettings settings;
    settings.interactive = false;
    settings.seed = 5;
    settings.maxDepth = 32;
    Renderer r(settings);
    r.setResolution(width, height);
    r.setScene(scene);
    for (int i = 0; i < passes; ++i)
        EXPECT_TRUE(r.renderPass());
    FloatFrame f;
    EXPECT_TRUE(r.takeFrame(f));
    return f;
}

// Mean of the three channels over the middle 8 x 8 pixels.
vyrColor middle(const FloatFrame &f)
{
    vyrColor sum(0.f);
    for (int y = kSize / 2 - 4; y < kSize / 2 + 4; ++y)
        for (int x = kSize / 2 - 4; x < kSize / 2 + 4; ++x) {
            const float *p = &f.rgba[(size_t(y) * f.width + x) * 4];
            sum = sum + vyrColor(p[0], p[1], p[2]);
        }
    return sum * (1.f / 64.f);
}

Material glass(float roughness, vyrColor colour = vyrColor(1.f))
{
    Material m;
    m.baseColor = colour;
    m.transmission = 1.f;
    m.glassRoughness = roughness;
    return m;
}

Environment plain(float radiance)
{
    Environment e;
    e.color = vyrColor(radiance);
    return e;
}

vyrMatrix scaled(double x, double y, double z)
{
    vyrMatrix m;
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

}  // namespace

TEST(PtGlass, WhiteGlassOfAnyKindInAWhiteFurnaceStaysWhite)
{
    // Neither rough facets, nor a clear absorbing medium, nor a pane lose
    // or make light.
    Material absorbing = glass(0.3f);
    absorbing.absorptionDistance = 0.01f;
    Material pane = glass(0.f);
    pane.thinPane = true;
    const struct {
        const char *name;
        Material m;
    } cases[] = {{"roughness 0.2", glass(0.2f)}, {"roughness 0.6", glass(0.6f)}, {"roughness 1", glass(1.f)},
                 {"absorbing, clear", absorbing}, {"thin pane", pane}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SceneDesc s;
        s.meshes = {fixtures::makeSphere(1.f, 96, 48)};
        s.instances = {{0, 0, vyrMatrix()}};
        s.materials = {c.m};
        s.environment = plain(1.f);
        s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
        const vyrColor m = middle(render(s, 32));
        EXPECT_NEAR(m.r, 1.f, 0.01f);
        EXPECT_NEAR(m.g, 1.f, 0.01f);
        EXPECT_NEAR(m.b, 1.f, 0.01f);
    }
}

TEST(PtGlass, AnAbsorbingCubeKeepsItsColourToThePowerOfDistanceOverItsDistance)
{
    // A 1 cm cube seen straight on in a white furnace: the front face
    // reflects R, the rest enters and crosses, keeping T = c^(d/a) of each
    // channel per crossing, and leaves through either face, R T more at
    // each turn inside: R + (1 - R)^2 T / (1 - R T).
    const vyrColor colour(0.8f, 0.5f, 0.2f);
    const float distance = 0.02f, side = 0.01f;
    Material m = glass(0.f, colour);
    m.absorptionDistance = distance;
    SceneDesc s;
    s.meshes = {fixtures::makeBox(side)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.materials = {m};
    s.environment = plain(1.f);
    s.camera = fixtures::lookAt({0, 0, 1}, {0, 0, 0}, 40.f);
    s.camera.orthographic = true;
    s.camera.orthoHeight = 2.f * side;
    const vyrColor seen = middle(render(s, 16));
    const float r = 0.04f;  // (0.5 / 2.5)^2 at index 1.5
    for (int c = 0; c < 3; ++c) {
        const float t = std::pow(colour[c], side / distance);
        const float expected = r + (1.f - r) * (1.f - r) * t / (1.f - r * t);
        EXPECT_NEAR(seen[c], expected, 0.01f) << "channel " << c;
    }
    // Without the distance the colour tints each crossing instead.
    s.materials[0].absorptionDistance = 0.f;
    const vyrColor tinted = middle(render(s, 4));
    EXPECT_LT(tinted.b, seen.b - 0.1f);
}

TEST(PtGlass, ARoughSlabBlursWhatLiesBehindItTheMoreTheRougherItIs)
{
    // A slab across the whole view in front of a sky white to the left of
    // straight ahead and black to the right: the pixels of the blurred edge
    // between the two grow in number with the roughness. Smooth, the slab
    // shifts nothing: its faces are parallel.
    Environment halves;
    halves.width = 256;
    halves.height = 8;
    halves.rgb.assign(size_t(halves.width) * halves.height * 3, 0.f);
    for (int y = 0; y < halves.height; ++y)
        for (int x = 0; x < halves.width / 2; ++x)
            for (int c = 0; c < 3; ++c)
                halves.rgb[(size_t(y) * halves.width + x) * 3 + c] = 1.f;
    auto edgeWidth = [&](float roughness) {
        SceneDesc s;
        s.meshes = {fixtures::makeBox(1.f)};
        s.instances = {{0, 0, scaled(20, 20, 0.1)}};
        s.materials = {glass(roughness)};
        s.environment = halves;
        // About 0.6 degrees a pixel across.
        s.camera = fixtures::lookAt({0, 0, 1}, {0, 0, 0}, 5.f);
        const FloatFrame f = render(s, 16, 64, 8);
        int between = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x) {
                const float v = f.rgba[(size_t(y) * 64 + x) * 4 + 1];
                between += v > 0.15f && v < 0.75f;
            }
        return between / 8.f;
    };
    const float smooth = edgeWidth(0.f), rougher = edgeWidth(0.2f), roughest = edgeWidth(0.5f);
    EXPECT_LE(smooth, 2.f);
    EXPECT_GT(rougher, smooth + 2.f);
    EXPECT_GT(roughest, rougher * 2.f);
}

TEST(PtGlass, AThinPaneShowsWhatLiesBehindItUnmoved)
{
    // A thick block tilted 45 degrees in front of a glowing wall's edge: as
    // a solid it shifts the edge sideways; as a pane it leaves it where it
    // is, tinted once.
    auto edgeAt = [](const Material *block) {
        Material glow;
        glow.baseColor = vyrColor(0.f);
        glow.specularWeight = 0.f;
        glow.emission = vyrColor(1.f);
        SceneDesc s;
        s.meshes = {fixtures::makeBox(1.f)};
        s.materials = {glow};
        s.instances = {{0, 0, scaled(4, 4, 0.1) * fixtures::translation(-2, 0, -3)}};
        if (block) {
            s.materials.push_back(*block);
            s.instances.push_back({0, 1, scaled(3, 3, 2) * fixtures::turnThenMove(45.0, 0, 0, 0)});
        }
        s.environment = plain(0.f);
        s.camera = fixtures::lookAt({0, 0, 6}, {0, 0, 0}, 10.f);
        const FloatFrame f = render(s, 8, 64, 16);
        // Where the middle row's green first falls below half its brightest.
        const float *row = &f.rgba[size_t(8) * 64 * 4];
        float brightest = 0;
        for (int x = 20; x < 28; ++x)
            brightest = std::max(brightest, row[x * 4 + 1]);
        for (int x = 1; x < 64; ++x)
            if (row[(x - 1) * 4 + 1] >= 0.5f * brightest && row[x * 4 + 1] < 0.5f * brightest)
                return std::make_pair(float(x), brightest);
        return std::make_pair(-1.f, brightest);
    };
    Material solid = glass(0.f, vyrColor(0.5f, 1.f, 1.f));
    Material pane = solid;
    pane.thinPane = true;
    const auto bare = edgeAt(nullptr), throughSolid = edgeAt(&solid), throughPane = edgeAt(&pane);
    ASSERT_GT(bare.first, 0.f);
    EXPECT_GE(std::fabs(throughSolid.first - bare.first), 3.f);
    EXPECT_LE(std::fabs(throughPane.first - bare.first), 1.f);
    // Tinted once: about 0.92 of the wall through both faces, and not the
    // tint twice.
    EXPECT_NEAR(throughPane.second, 0.85f * bare.second, 0.1f);
}
