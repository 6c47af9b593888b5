// Glass beyond the smooth surface: rough transmission, absorption by the
// distance travelled inside and thin panes, against what they must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ptstill.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptrenderer.h"

using namespace vyr::pt;

namespace {

constexpr int kSize = 32;

FloatFrame render(const SceneDesc &scene, int passes, int width = kSize, int height = kSize)
{
    return ptstill::render(scene, passes, width, height, 5, 32);
}

// A sky 8 texels high, white over its first half of longitudes and black
// over the rest.
Environment halfWhiteSky(int width)
{
    Environment halves;
    halves.width = width;
    halves.height = 8;
    halves.rgb.assign(size_t(halves.width) * halves.height * 3, 0.f);
    for (int y = 0; y < halves.height; ++y)
        for (int x = 0; x < halves.width / 2; ++x)
            for (int c = 0; c < 3; ++c)
                halves.rgb[(size_t(y) * halves.width + x) * 3 + c] = 1.f;
    return halves;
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
    const Environment halves = halfWhiteSky(256);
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

namespace {

// A prism along y of apex angle 2 atan(0.705 / 4) (about 20 degrees), its
// edge at x = 2 and its base at x = -2, flat faces outwards.
Mesh prism()
{
    Mesh m;
    const float h = 2.f, t = 0.705f;
    const vyrVectorf a(2, 0, 0), b(-2, 0, t), c(-2, 0, -t);
    auto corner = [&](const vyrVectorf &v, float y) { return vyrVectorf(v.x, y, v.z); };
    auto face = [&](vyrVectorf p, vyrVectorf q, vyrVectorf r) {
        const Vec3 n = cross(Vec3(q) - Vec3(p), Vec3(r) - Vec3(p));
        const Vec3 centre = (Vec3(p) + Vec3(q) + Vec3(r)) * (1.f / 3.f) - Vec3(-2.f / 3.f, 0, 0);
        if (dot(n, centre) < 0)
            std::swap(q, r);
        const uint32_t first = uint32_t(m.positions.size());
        m.positions.insert(m.positions.end(), {p, q, r});
        m.indices.insert(m.indices.end(), {first, first + 1, first + 2});
    };
    for (const auto &[p, q] : {std::make_pair(a, b), std::make_pair(b, c), std::make_pair(c, a)}) {
        face(corner(p, -h), corner(q, -h), corner(q, h));
        face(corner(p, -h), corner(q, h), corner(p, h));
    }
    face(corner(a, h), corner(b, h), corner(c, h));
    face(corner(a, -h), corner(b, -h), corner(c, -h));
    return m;
}

// Three bands of the visible range, blue, green and red, each its own
// primary and equally likely.
std::shared_ptr<const WavelengthTable> primaries()
{
    auto t = std::make_shared<WavelengthTable>();
    constexpr int n = WavelengthTable::kSize;
    int inBand[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
        ++inBand[i * 3 / n];
    float running = 0.f;
    for (int i = 0; i < n; ++i) {
        const int band = i * 3 / n;
        t->nm[size_t(i)] = band == 0 ? 450.f : band == 1 ? 550.f : 650.f;
        const float share = 1.f / float(inBand[band]);
        t->share[size_t(i)] = Vec3(band == 2 ? share : 0.f, band == 1 ? share : 0.f, band == 0 ? share : 0.f);
        running += share / 3.f;
        t->cdf[size_t(i)] = running;
    }
    t->cdf[n - 1] = 1.f;
    return t;
}

}  // namespace

TEST(PtGlass, ADispersivePrismBendsBlueFurtherThanRed)
{
    // Through a prism the edge of a sky white on one side of straight ahead
    // moves towards the prism's edge; of a glass whose index falls with the
    // wavelength (Abbe number 5), the blue image of it further than the red.
    // Without dispersion the three images lie together.
    const Environment halves = halfWhiteSky(512);
    // Per channel, the column nearest `near` where the middle row, smoothed
    // over 5 pixels, crosses half its brightest, between the pixels.
    auto edges = [&](float abbe, float near) {
        Material m = glass(0.f);
        m.abbe = abbe;
        m.wavelengths = primaries();
        SceneDesc s;
        s.meshes = {prism()};
        s.instances = {{0, 0, vyrMatrix()}};
        s.materials = {m};
        s.environment = halves;
        // About 0.23 degrees a pixel.
        s.camera = fixtures::lookAt({0, 0, 6}, {0, 0, 0}, 30.f);
        const FloatFrame f = render(s, 16, 128, 128);
        std::array<float, 3> at{};
        const float *row = &f.rgba[size_t(64) * 128 * 4];
        for (int c = 0; c < 3; ++c) {
            float smooth[128], top = 0;
            for (int x = 0; x < 128; ++x) {
                float sum = 0;
                int n = 0;
                for (int k = std::max(0, x - 2); k <= std::min(127, x + 2); ++k, ++n)
                    sum += row[k * 4 + c];
                smooth[x] = sum / float(n);
                top = std::max(top, smooth[x]);
            }
            float best = 1e9f;
            for (int x = 1; x < 128; ++x) {
                const float a = smooth[x - 1] - 0.5f * top, b = smooth[x] - 0.5f * top;
                const float crossing = float(x - 1) + a / (a - b);
                if ((a < 0) != (b < 0) && std::fabs(crossing - near) < std::fabs(best - near))
                    best = crossing;
            }
            at[size_t(c)] = best;
        }
        return at;
    };
    const auto still = edges(0.f, 64.f), dispersed = edges(5.f, still[1]);
    EXPECT_NEAR(still[0], still[2], 0.5f);
    // The bands in order, blue moved furthest: from the same side of the
    // undispersed edge, by more than a few pixels in all.
    const float red = dispersed[0] - still[1], green = dispersed[1] - still[1], blue = dispersed[2] - still[1];
    EXPECT_GT(std::fabs(blue - red), 3.f) << red << " " << green << " " << blue;
    EXPECT_GT((blue - green) * (green - red), 0.f) << red << " " << green << " " << blue;
    EXPECT_GT((blue - red) * (still[1] - 64.f), 0.f) << "blue bends further from straight ahead than red";
    // Each band carries its share of white: a white dispersive sphere in a
    // white furnace stays white.
    Material m = glass(0.f);
    m.abbe = 5.f;
    m.wavelengths = primaries();
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 96, 48)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.materials = {m};
    s.environment = plain(1.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    const vyrColor white = middle(render(s, 64));
    EXPECT_NEAR(white.r, 1.f, 0.03f);
    EXPECT_NEAR(white.g, 1.f, 0.03f);
    EXPECT_NEAR(white.b, 1.f, 0.03f);
}

// A smooth glass ball over the floor and a small bright square lamp above
// it.
SceneDesc lampOverBall(const Material &floor)
{
    SceneDesc scene;
    scene.meshes = {fixtures::makePlane(2.f), fixtures::makeSphere(0.5f, 48, 24), fixtures::makePlane(0.4f)};
    Material ball = glass(0.f);
    ball.roughness = 0.f;
    Material lamp;
    lamp.baseColor = vyrColor(0.f);
    lamp.specularWeight = 0.f;
    lamp.emission = vyrColor(30.f);
    scene.materials = {floor, ball, lamp};
    scene.instances = {{0, 0, vyrMatrix()}, {1, 1, fixtures::translation(0, 1, 0)}, {2, 2, fixtures::translation(0, 3, 0)}};
    return scene;
}

TEST(PtGlass, ASmallLampsCausticThroughAGlassBallKeepsItsMeanWhereTheFloorAlsoDrawsItThroughTheBall)
{
    // A lacquered floor under a glass ball and a small bright lamp above
    // it: in the ball's shadow the floor is lit mostly by the lamp's caustic,
    // which the floor's own draws rarely find and a draw into the ball
    // finds often. The same ball under a texture program that drives
    // nothing is no plain glass, so that nothing is drawn through it: the
    // two must show the same light, on the whole and in the shadow.
    Material floor;
    floor.baseColor = vyrColor(0.5f);
    floor.roughness = 0.5f;
    SceneDesc scene = lampOverBall(floor);
    scene.environment = plain(0.02f);
    scene.camera = fixtures::lookAt({0, 4, 4}, {0, 0, 0}, 30.f);

    SceneDesc dull = scene;
    auto program = std::make_shared<TextureProgram>();
    program->constants = {Vec4(1.f, 1.f, 1.f, 1.f)};
    TexInstr constant;
    constant.op = TexOp::Constant;
    program->code = {constant};
    dull.materials[1].textures = program;
    for (const auto &[s, lenses] : {std::pair(&scene, true), std::pair(&dull, false)}) {
        World world;
        world.setScene(*s);
        EXPECT_EQ(!world.lenses().empty(), lenses);
    }

    constexpr int kPasses = 1024, kWide = 24;
    const FloatFrame drawn = ptstill::render(scene, kPasses, kWide, kWide, 5, 8);
    const FloatFrame alone = ptstill::render(dull, kPasses, kWide, kWide, 5, 8);
    // The floor about the ball's shadow, and all of the picture.
    auto mean = [](const FloatFrame &f, int from, int to) {
        double sum = 0;
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += f.rgba[(size_t(y) * f.width + x) * 4 + c];
        return sum / (3.0 * (to - from) * (to - from));
    };
    const double shadow = mean(alone, kWide / 2 - 4, kWide / 2 + 4), whole = mean(alone, 0, kWide);
    // Across seeds each picture's shadow strays by about 1 %; the caustic
    // is about half of it, counted twice or not at all without the weights.
    EXPECT_NEAR(mean(drawn, kWide / 2 - 4, kWide / 2 + 4) / shadow, 1.0, 0.03);
    EXPECT_NEAR(mean(drawn, 0, kWide) / whole, 1.0, 0.015);
}

TEST(PtGlass, AFloorThatAPathMeetsThroughAGlassBallDrawsLightThroughTheBallEveryTime)
{
    // Seen through the ball, the floor under it is lit mostly by the lamp's
    // caustic: a path that came by the glass draws into the ball at every
    // such hit, one that left a surface of its own by a bounce at the odds
    // of its throughput (a quarter, for all of it).
    Material floor;
    floor.baseColor = vyrColor(0.5f);
    floor.specularWeight = 0.f;
    const SceneDesc scene = lampOverBall(floor);
    World world;
    world.setScene(scene);
    ASSERT_FALSE(world.lenses().empty());
    const PathIntegrator integrator(world, {8, 3});
    constexpr int kPaths = 64;
    for (const bool throughGlass : {true, false}) {
        SCOPED_TRACE(throughGlass ? "through the glass" : "after a bounce");
        int drawn = 0;
        for (int i = 0; i < kPaths; ++i) {
            RayCount count;
            PathState p = integrator.start({}, count);
            p.ray.origin = Vec3(0.8f, 2.f, 0.3f);
            p.ray.direction = normalize(Vec3(0.3f, 0.f, 0.2f) - p.ray.origin);
            p.depth = 2;
            p.lastDelta = throughGlass;
            p.lastPdf = throughGlass ? 0.f : 1.f;
            const Hit hit = world.accel().intersect(p.ray);
            ASSERT_TRUE(hit.valid());
            ASSERT_EQ(hit.instance, 0u);
            PathSampler sampler(7, uint32_t(i), 0);
            const RayCount before = count;
            const bool goesOn = integrator.step(p, hit, sampler, count);
            // The draw's rays are bounce rays beside the path's own next one.
            drawn += count.bounce - before.bounce > uint64_t(goesOn);
        }
        if (throughGlass) {
            EXPECT_EQ(drawn, kPaths);
        } else {
            EXPECT_GT(drawn, kPaths / 8);
            EXPECT_LT(drawn, kPaths / 2);
        }
    }
}
