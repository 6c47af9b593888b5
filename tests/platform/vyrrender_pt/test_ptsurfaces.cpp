// Surfaces beyond the layered material: a shadow-catching ground, and
// conductors and thin films whose reflectance is tabulated by angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ptstill.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/pt/shading/ptbsdf.h"

using namespace vyr::pt;

namespace {

FloatFrame render(const SceneDesc &scene, int passes, int width, int height)
{
    return ptstill::render(scene, passes, width, height, 3, 16);
}

vyrColor pixel(const FloatFrame &f, int x, int y)
{
    const float *p = &f.rgba[(size_t(y) * f.width + x) * 4];
    return vyrColor(p[0], p[1], p[2]);
}

// The mean green of columns x0 to x1 and rows y0 to y1, ends excluded.
float meanGreen(const FloatFrame &f, int x0, int x1, int y0, int y1)
{
    float sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += pixel(f, x, y).g;
    return sum / float((x1 - x0) * (y1 - y0));
}

}  // namespace

TEST(PtSurfaces, AShadowCatcherShowsTheBackgroundDarkenedWhereTheObjectShadowsIt)
{
    // A cube above a catching ground under a slanting sun, seen straight
    // down against a plain background colour: the ground shows that colour,
    // and black where the cube's shadow falls, whole, beside it (x from 0.5
    // to 2.5).
    SceneDesc s;
    s.meshes = {fixtures::makePlane(4.f), fixtures::makeBox(1.f)};
    Material catcher;
    catcher.baseColor = vyrColor(0.f);
    catcher.shadowCatcher = true;
    Material cube;
    cube.baseColor = vyrColor(0.5f);
    cube.specularWeight = 0.f;
    s.materials = {catcher, cube};
    s.instances = {{0, 0, vyrMatrix()}, {1, 1, fixtures::translation(0, 1.5, 0)}};
    Light sun;
    sun.type = LightType::Directional;
    sun.direction = {std::sqrt(0.5), -std::sqrt(0.5), 0};
    sun.intensity = 3.f;
    s.lights = {sun};
    s.environment.color = vyrColor(0.f);
    s.background.kind = Background::Kind::Colour;
    s.background.colour = vyrColor(0.2f, 0.4f, 0.6f);
    s.camera = fixtures::lookAt({0, 10, 0.001}, {0, 0, 0}, 40.f);
    s.camera.orthographic = true;
    s.camera.orthoHeight = 8.f;
    const FloatFrame f = render(s, 8, 64, 64);
    // Columns of x = 1.8 and -1.8 on the middle row: one in the shadow, one
    // in the open.
    const vyrColor a = pixel(f, 46, 32), b = pixel(f, 17, 32);
    const vyrColor open = a.b > b.b ? a : b, shadowed = a.b > b.b ? b : a;
    EXPECT_NEAR(open.r, 0.2f, 0.01f);
    EXPECT_NEAR(open.g, 0.4f, 0.01f);
    EXPECT_NEAR(open.b, 0.6f, 0.01f);
    EXPECT_LT(shadowed.b, 0.02f);
    // The shadow's colour is the catcher's: a grey one lets half through.
    s.materials[0].baseColor = vyrColor(0.5f);
    const FloatFrame grey = render(s, 8, 64, 64);
    const vyrColor half = pixel(grey, 46, 32).b < pixel(grey, 17, 32).b ? pixel(grey, 46, 32) : pixel(grey, 17, 32);
    EXPECT_NEAR(half.b, 0.3f, 0.02f);
}

namespace {

// Width at half the brightest value of the highlight on the row (or
// column) through it, in pixels, between the crossings interpolated.
float halfWidth(const FloatFrame &f, bool alongRow)
{
    int px = 0, py = 0;
    float peak = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (pixel(f, x, y).g > peak) {
                peak = pixel(f, x, y).g;
                px = x;
                py = y;
            }
    auto at = [&](int i) { return alongRow ? pixel(f, i, py).g : pixel(f, px, i).g; };
    const int centre = alongRow ? px : py, size = alongRow ? f.width : f.height;
    auto crossing = [&](int step) {
        int i = centre;
        while (i + step >= 0 && i + step < size && at(i + step) >= 0.5f * peak)
            i += step;
        const float a = at(i), b = i + step >= 0 && i + step < size ? at(i + step) : 0.f;
        return float(i) + float(step) * (a - 0.5f * peak) / std::max(1e-6f, a - b);
    };
    return crossing(1) - crossing(-1);
}

}  // namespace

TEST(PtSurfaces, AnAnisotropicHighlightStretchesAlongTheTangentByTheRatioOfItsRoughnesses)
{
    // A sphere of a clear coat alone, lit by a sun behind the camera: the
    // highlight's half widths stand as the GGX roughnesses (alpha) along
    // and across the tangent, the mesh's direction of increasing u (across
    // the picture where the sphere faces the camera). Turned by 90 degrees,
    // the long axis turns with it.
    Material coat;
    coat.baseColor = vyrColor(0.f);
    coat.diffuseWeight = 0.f;
    coat.roughness = 0.6f;   // alpha 0.36 along the tangent
    coat.roughnessY = 0.3f;  // alpha 0.09 across it
    Light sun;
    sun.type = LightType::Directional;
    sun.direction = {0, 0, -1};
    sun.intensity = 5.f;
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 256, 128)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.lights = {sun};
    s.environment.color = vyrColor(0.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 30.f);
    for (float turn : {0.f, 90.f}) {
        SCOPED_TRACE(turn);
        coat.anisotropyAngle = turn;
        s.materials = {coat};
        const FloatFrame f = render(s, 8, 256, 256);
        const float across = halfWidth(f, true), down = halfWidth(f, false);
        const float along = turn == 0.f ? across : down, other = turn == 0.f ? down : across;
        EXPECT_NEAR(along / other, 0.36f / 0.09f, 0.15f * 4.f) << along << " by " << other;
    }
    // Isotropic, it is round.
    coat.roughnessY = -1.f;
    s.materials = {coat};
    const FloatFrame round = render(s, 8, 256, 256);
    EXPECT_NEAR(halfWidth(round, true) / halfWidth(round, false), 1.f, 0.1f);
}

TEST(PtSurfaces, ASheenTakesItsLightFromTheBaseAndShinesAtTheRim)
{
    // Over a white base a white sheen gives back what a white furnace
    // sends; over a dark base it lights the rim more than the middle.
    Material cloth;
    cloth.baseColor = vyrColor(1.f);
    cloth.specularWeight = 0.f;
    cloth.sheenColor = vyrColor(1.f);
    cloth.sheenRoughness = 0.4f;
    cloth.sheenAlbedo = sheenAlbedo(0.4f);
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 96, 48)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.materials = {cloth};
    s.environment.color = vyrColor(1.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    const FloatFrame white = render(s, 32, 32, 32);
    EXPECT_NEAR(meanGreen(white, 12, 20, 12, 20), 1.f, 0.02f);
    s.materials[0].baseColor = vyrColor(0.05f);
    const FloatFrame dark = render(s, 32, 32, 32);
    // The sphere spans columns 5 to 26 on the middle rows.
    const float middle = meanGreen(dark, 14, 18, 14, 18), rim = meanGreen(dark, 6, 8, 14, 18);
    EXPECT_GT(rim, 1.5f * middle) << rim << " at the rim, " << middle << " in the middle";
}

namespace {

// The paint model as the tweaker fits it: per CIE channel (white at
// Y = 100) A e^(-B x) + C, x the angle between the normal and the half
// vector of light and view refracted into a coat of index n; in linear
// sRGB.
vyrColor paintColour(const Vec3 &a, const Vec3 &b, const Vec3 &c, float n, double lightDegrees)
{
    const double inside = std::asin(std::sin(lightDegrees * M_PI / 180.0) / n);
    // Head-on view: the half vector lies halfway to the light's direction.
    const double x = inside / 2;
    auto channel = [x](float A, float B, float C) { return (A * std::exp(-B * x) + C) / 100.0; };
    const double X = channel(a.x, b.x, c.x), Y = channel(a.y, b.y, c.y), Z = channel(a.z, b.z, c.z);
    return vyrColor(float(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z),
                    float(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z),
                    float(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z));
}

}  // namespace

TEST(PtSurfaces, APaintTakesTheColourItsModelGivesAtEachAngleOfTheLight)
{
    // A flat paint seen straight down under a sun at three heights: each
    // pixel is the model's colour at that geometry times the light's cosine
    // over pi. Reddish near the mirror direction, blue far from it.
    const Vec3 a(40, 30, 10), b(8, 8, 8), c(10, 8, 30);
    SceneDesc s;
    s.meshes = {fixtures::makePlane(4.f)};
    Material paint;
    paint.specularWeight = 0.f;
    paint.paint = makePaintModel(a, b, c, 1.52f);
    ASSERT_TRUE(paint.paint);
    EXPECT_EQ(paint.paint->scale, 1.f);
    s.materials = {paint};
    s.instances = {{0, 0, vyrMatrix()}};
    s.environment.color = vyrColor(0.f);
    s.camera = fixtures::lookAt({0, 10, 0.001}, {0, 0, 0}, 40.f);
    s.camera.orthographic = true;
    s.camera.orthoHeight = 4.f;
    vyrColor seen[3];
    const double heights[3] = {10.0, 45.0, 75.0};
    for (int i = 0; i < 3; ++i) {
        const double degrees = heights[i];
        SCOPED_TRACE(degrees);
        Light sun;
        sun.type = LightType::Directional;
        const double t = degrees * M_PI / 180.0;
        sun.direction = {-std::sin(t), -std::cos(t), 0};
        sun.intensity = 2.f;
        s.lights = {sun};
        const FloatFrame f = render(s, 4, 16, 16);
        seen[i] = pixel(f, 8, 8);
        const vyrColor expected = paintColour(a, b, c, 1.52f, degrees) * float(2.0 * std::cos(t) / M_PI);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(seen[i][ch], expected[ch], 0.02f * expected[ch] + 1e-3f) << "channel " << ch;
    }
    // The colour turns with the angle: more red head on than in the flop.
    EXPECT_GT(seen[0].r / seen[0].b, 1.5f * seen[2].r / seen[2].b);
}

TEST(PtSurfaces, ABrightPaintGivesBackNoMoreThanAWhiteFurnaceSends)
{
    // A paint fitted far brighter than white near the mirror direction is
    // scaled to keep its light; a dim one is left as it is.
    Material paint;
    paint.specularWeight = 0.f;
    paint.paint = makePaintModel(Vec3(400), Vec3(4), Vec3(60), 1.52f);
    ASSERT_TRUE(paint.paint);
    EXPECT_LT(paint.paint->scale, 1.f);
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 96, 48)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.materials = {paint};
    s.environment.color = vyrColor(1.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    const FloatFrame f = render(s, 64, 32, 32);
    // Blocks of 4 x 4 from the middle (seen head on) out to the rim.
    float brightest = 0.f;
    for (int x0 : {14, 10, 7}) {
        vyrColor sum(0.f);
        for (int y = 14; y < 18; ++y)
            for (int x = x0; x < x0 + 4; ++x)
                sum = sum + pixel(f, x, y);
        brightest = std::max(brightest, std::max(sum.r, std::max(sum.g, sum.b)) / 16.f);
    }
    EXPECT_LE(brightest, 1.02f);
    EXPECT_GT(brightest, 0.5f);
    EXPECT_FALSE(makePaintModel(Vec3(NAN), Vec3(1), Vec3(1), 1.5f));
}

TEST(PtSurfaces, BrushingRunsAlongTheMeshsUAwayFromTheMappingsAxisOrRoundIt)
{
    // A flat brushed coat seen straight down under a lamp above its middle:
    // the half vector leans towards the lamp's foot, so the highlight is as
    // wide in each direction as the roughness that direction meets. Brushed
    // along u (x) it is long across the picture; brushed away from the axis
    // it is round and as wide as that; brushed round the axis round and as
    // narrow as the roughness across the brushing.
    Material coat;
    coat.baseColor = vyrColor(0.f);
    coat.diffuseWeight = 0.f;
    coat.roughness = 0.6f;   // along the brushing
    coat.roughnessY = 0.2f;  // across it
    // The mapping's z axis is the plane's normal, +y.
    vyrMatrix swap;
    for (double &v : swap.m)
        v = 0;
    swap.m[0] = 1;
    swap.m[6] = 1;
    swap.m[9] = 1;
    swap.m[15] = 1;
    coat.toMapping = swap;
    coat.fromMapping = swap;
    Light lamp;
    lamp.position = {0, 3, 0};
    lamp.intensity = 20.f;
    SceneDesc s;
    s.meshes = {fixtures::makePlane(4.f)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.lights = {lamp};
    s.environment.color = vyrColor(0.f);
    s.camera = fixtures::lookAt({0, 10, 0.001}, {0, 0, 0}, 40.f);
    s.camera.orthographic = true;
    s.camera.orthoHeight = 8.f;
    float across[3], down[3];
    for (uint8_t mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(int(mode));
        coat.brushing = mode;
        s.materials = {coat};
        const FloatFrame f = render(s, 8, 128, 128);
        across[mode] = halfWidth(f, true);
        down[mode] = halfWidth(f, false);
    }
    EXPECT_GT(across[0], 2.f * down[0]) << across[0] << " by " << down[0];
    EXPECT_NEAR(across[1] / down[1], 1.f, 0.15f) << across[1] << " by " << down[1];
    EXPECT_NEAR(across[2] / down[2], 1.f, 0.15f) << across[2] << " by " << down[2];
    EXPECT_NEAR(across[1], across[0], 0.15f * across[0]);
    EXPECT_NEAR(across[2], down[0], 0.2f * down[0]);
}

TEST(PtSurfaces, AVelvetSendsItsBackscatterTowardsTheLightAndKeepsItsEnergy)
{
    // Lit from behind the camera, a dark velvet's middle shows what the
    // sheen sends back; white on white, the backscatter takes nothing away
    // from the furnace.
    Material velvet;
    velvet.baseColor = vyrColor(0.02f);
    velvet.specularWeight = 0.f;
    velvet.sheenColor = vyrColor(1.f);
    velvet.sheenRoughness = 0.5f;
    velvet.sheenAlbedo = sheenAlbedo(0.5f);
    velvet.backscatterExponent = 2.f;
    velvet.backscatterAlbedo = backscatterAlbedo(2.f);
    Light sun;
    sun.type = LightType::Directional;
    sun.direction = {0, 0, -1};
    sun.intensity = 3.f;
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 96, 48)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.environment.color = vyrColor(0.f);
    s.lights = {sun};
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    auto middle = [](const FloatFrame &f) { return meanGreen(f, 14, 18, 14, 18); };
    float seen[2];
    for (int i = 0; i < 2; ++i) {
        velvet.backscatter = float(i);
        s.materials = {velvet};
        seen[i] = middle(render(s, 16, 32, 32));
    }
    EXPECT_GT(seen[1], 2.f * seen[0]) << seen[1] << " with backscatter, " << seen[0] << " without";

    velvet.baseColor = vyrColor(1.f);
    velvet.backscatter = 1.f;
    s.materials = {velvet};
    s.lights.clear();
    s.environment.color = vyrColor(1.f);
    EXPECT_NEAR(middle(render(s, 32, 32, 32)), 1.f, 0.02f);
}

TEST(PtSurfaces, AClearCoatShowsItsOwnHighlightOverTheFlakesAndKeepsTheFurnacesLight)
{
    // Flakes of a broad metal lobe under a coat of its own, far smoother:
    // lit by a sun behind the camera, the coat adds a narrow bright peak to
    // the flakes' wide glow, and a rougher coat widens it. White on white
    // in a white furnace the coated paint gives back no more than it takes.
    Material paint;
    paint.baseColor = vyrColor(0.05f, 0.01f, 0.01f);
    paint.specularWeight = 0.f;
    paint.metallic = 0.5f;
    paint.metalColor = vyrColor(0.9f);
    paint.roughness = 0.7f;
    paint.coatIor = 1.5f;
    Light sun;
    sun.type = LightType::Directional;
    sun.direction = {0, 0, -1};
    sun.intensity = 5.f;
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 256, 128)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.lights = {sun};
    s.environment.color = vyrColor(0.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 30.f);
    s.materials = {paint};
    const FloatFrame bare = render(s, 8, 128, 128);
    float width[2], peak[2];
    const float roughness[2] = {0.15f, 0.3f};
    for (int i = 0; i < 2; ++i) {
        paint.coatColor = vyrColor(1.f);
        paint.coatRoughness = roughness[i];
        s.materials = {paint};
        const FloatFrame coated = render(s, 8, 128, 128);
        width[i] = halfWidth(coated, true);
        peak[i] = pixel(coated, 64, 64).g;
    }
    EXPECT_LT(width[0], 0.5f * halfWidth(bare, true)) << width[0] << " against " << halfWidth(bare, true);
    EXPECT_GT(peak[0], 2.f * pixel(bare, 64, 64).g);
    EXPECT_GT(width[1], 1.5f * width[0]);

    paint.baseColor = vyrColor(1.f);
    paint.metalColor = vyrColor(1.f);
    paint.roughness = 0.f;
    paint.coatRoughness = 0.2f;
    s.materials = {paint};
    s.lights.clear();
    s.environment.color = vyrColor(1.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    const FloatFrame white = render(s, 32, 32, 32);
    const float mean = meanGreen(white, 12, 20, 12, 20);
    EXPECT_LE(mean, 1.02f);
    EXPECT_GT(mean, 0.9f);
}

namespace {

// A flat paint of red base and blue flakes seen straight down, 1 x 1 in
// the frame's 96 x 96 pixels.
SceneDesc flakedPlane(float size, float coverage)
{
    Material paint;
    paint.baseColor = vyrColor(0.8f, 0.05f, 0.05f);
    paint.specularWeight = 0.f;
    paint.metalColor = vyrColor(0.05f, 0.05f, 0.8f);
    paint.roughness = 0.25f;
    paint.flakeSize = size;
    paint.flakeCoverage = coverage;
    paint.flakeOpacity = 1.f;
    paint.metallic = coverage;
    SceneDesc s;
    s.meshes = {fixtures::makePlane(0.5f)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.materials = {paint};
    s.camera = fixtures::lookAt({0, 2, 1e-3}, {0, 0, 0}, 30.f);
    s.camera.orthographic = true;
    s.camera.orthoHeight = 1.f;
    return s;
}

constexpr int kFlakeFrame = 96;

// Which pixels show a flake: in a white furnace the flakes give back their
// blue whichever way they lean, the base its red.
std::vector<bool> flakeMask(SceneDesc s)
{
    s.environment.color = vyrColor(1.f);
    const FloatFrame f = render(s, 8, kFlakeFrame, kFlakeFrame);
    std::vector<bool> mask(size_t(kFlakeFrame * kFlakeFrame));
    for (int y = 0; y < kFlakeFrame; ++y)
        for (int x = 0; x < kFlakeFrame; ++x) {
            const vyrColor c = pixel(f, x, y);
            mask[size_t(y * kFlakeFrame + x)] = c.b > c.r;
        }
    return mask;
}

float share(const std::vector<bool> &mask)
{
    return float(std::count(mask.begin(), mask.end(), true)) / float(mask.size());
}

// The mean area in pixels of the mask's 4-connected patches.
float meanPatch(std::vector<bool> mask)
{
    int patches = 0, pixels = 0;
    std::vector<int> stack;
    for (int start = 0; start < int(mask.size()); ++start) {
        if (!mask[size_t(start)])
            continue;
        ++patches;
        stack.push_back(start);
        mask[size_t(start)] = false;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++pixels;
            const int x = i % kFlakeFrame, y = i / kFlakeFrame;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto &n : next) {
                const int j = n[1] * kFlakeFrame + n[0];
                if (n[0] >= 0 && n[0] < kFlakeFrame && n[1] >= 0 && n[1] < kFlakeFrame && mask[size_t(j)]) {
                    mask[size_t(j)] = false;
                    stack.push_back(j);
                }
            }
        }
    }
    return patches > 0 ? float(pixels) / float(patches) : 0.f;
}

}  // namespace

TEST(PtSurfaces, FlakesCoverTheirShareInPatchesOfTheirSizeAndSparkleOneByOne)
{
    // Coverage is the share of the surface the flakes take; twice the size
    // makes each patch of them four times the area.
    for (float coverage : {0.3f, 0.7f}) {
        SCOPED_TRACE(coverage);
        EXPECT_NEAR(share(flakeMask(flakedPlane(0.04f, coverage))), coverage, 0.07f);
    }
    const float small = meanPatch(flakeMask(flakedPlane(0.03f, 0.3f)));
    const float large = meanPatch(flakeMask(flakedPlane(0.06f, 0.3f)));
    EXPECT_GT(large, 2.8f * small) << small << " against " << large;
    EXPECT_LT(large, 5.5f * small) << small << " against " << large;

    // Under a sun 12 degrees off the camera's axis the flat surface's own
    // mirror direction misses the camera: only flakes leaning the right way
    // send the sun into it, bright points among their darker neighbours.
    SceneDesc s = flakedPlane(0.04f, 0.3f);
    const std::vector<bool> mask = flakeMask(s);
    Light sun;
    sun.type = LightType::Directional;
    const float a = 12.f * kPi / 180.f;
    sun.direction = {std::sin(a), -std::cos(a), 0};
    sun.intensity = 3.f;
    s.lights = {sun};
    s.environment.color = vyrColor(0.f);
    const FloatFrame lit = render(s, 8, kFlakeFrame, kFlakeFrame);
    std::vector<float> base;
    for (int i = 0; i < kFlakeFrame * kFlakeFrame; ++i)
        if (!mask[size_t(i)])
            base.push_back(lit.rgba[size_t(i) * 4]);
    ASSERT_FALSE(base.empty());
    std::nth_element(base.begin(), base.begin() + base.size() / 2, base.end());
    const float diffuse = base[base.size() / 2];
    // A pixel at a flake's edge may show it while its colour in the furnace
    // leans to the base: such pixels count as beside the flake.
    auto nearFlake = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = std::clamp(x + dx, 0, kFlakeFrame - 1), v = std::clamp(y + dy, 0, kFlakeFrame - 1);
                if (mask[size_t(v * kFlakeFrame + u)])
                    return true;
            }
        return false;
    };
    int bright = 0, brightOnFlakes = 0, flakePixels = 0;
    for (int i = 0; i < kFlakeFrame * kFlakeFrame; ++i) {
        const int x = i % kFlakeFrame, y = i / kFlakeFrame;
        const bool sparkle = pixel(lit, x, y).b > 3.f * diffuse;
        bright += sparkle ? 1 : 0;
        brightOnFlakes += sparkle && nearFlake(x, y) ? 1 : 0;
        flakePixels += mask[size_t(i)] ? 1 : 0;
    }
    EXPECT_GT(bright, 20);
    EXPECT_GE(brightOnFlakes, bright * 9 / 10);
    EXPECT_LT(bright, flakePixels * 6 / 10) << "every flake shines alike";
    // Without flakes of their own the same share of metal shows no point.
    s.materials[0].flakeSize = 0.f;
    const FloatFrame even = render(s, 8, kFlakeFrame, kFlakeFrame);
    float brightest = 0.f;
    for (int y = 0; y < kFlakeFrame; ++y)
        for (int x = 0; x < kFlakeFrame; ++x)
            brightest = std::max(brightest, pixel(even, x, y).b);
    EXPECT_LT(brightest, 3.f * diffuse);
}

TEST(PtSurfaces, AVelvetsEdginessSendsItsSheenToTheRimBySinOfTheViewToItsPower)
{
    // A black velvet seen orthographically in a white furnace shows its
    // rim sheen's albedo, sin(view)^edginess, and sin(view) is the distance
    // from the middle over the radius.
    Material velvet;
    velvet.baseColor = vyrColor(0.f);
    velvet.specularWeight = 0.f;
    velvet.sheenColor = vyrColor(1.f);
    velvet.sheenRoughness = 0.5f;
    velvet.sheenAlbedo = sheenAlbedo(0.5f);
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(1.f, 192, 96)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.environment.color = vyrColor(1.f);
    s.camera = fixtures::lookAt({0, 0, 4}, {0, 0, 0}, 40.f);
    s.camera.orthographic = true;
    constexpr int kFrame = 64;
    s.camera.orthoHeight = 2.2f;
    const float radius = kFrame / 2.2f;
    for (float edginess : {2.f, 8.f}) {
        SCOPED_TRACE(edginess);
        velvet.edginess = edginess;
        s.materials = {velvet};
        const FloatFrame f = render(s, 16, kFrame, kFrame);
        for (int x : {32, 40, 48, 55}) {
            const float r = (float(x) + 0.5f - kFrame / 2) / radius;
            const float expected = std::pow(r, edginess);
            const float seen = 0.5f * (pixel(f, x, kFrame / 2).g + pixel(f, x, kFrame / 2 - 1).g);
            EXPECT_NEAR(seen, expected, 0.02f + 0.06f * expected) << "at " << r << " of the radius";
        }
    }
    // White on white it keeps the furnace's light, with backscatter too.
    velvet.baseColor = vyrColor(1.f);
    velvet.edginess = 5.f;
    velvet.backscatter = 0.5f;
    velvet.backscatterAlbedo = backscatterAlbedo(2.f);
    s.materials = {velvet};
    EXPECT_NEAR(meanGreen(render(s, 16, kFrame, kFrame), 24, 40, 24, 40), 1.f, 0.02f);
}

TEST(PtSurfaces, AClearCoatTintsWhatLiesBelowItByItsThickness)
{
    // A white base under a coat of colour c, seen head on in a white
    // furnace: the coat reflects F0 c, and of the rest the base gives back
    // the cosine-weighted mean of c^(t (1/cos_o + 1/cos_i) / 2) over wi, by
    // the directions refracted into the coat.
    const vyrColor tint(0.9f, 0.6f, 0.3f);
    const float n = 1.5f, f0 = 0.04f;
    auto inside = [n](double cosine) { return std::sqrt(1.0 - (1.0 - cosine * cosine) / (n * n)); };
    Material paint;
    paint.baseColor = vyrColor(1.f);
    paint.specularWeight = 0.f;
    paint.coatColor = tint;
    paint.coatRoughness = 0.05f;
    paint.coatIor = n;
    SceneDesc s;
    s.meshes = {fixtures::makePlane(0.5f)};
    s.instances = {{0, 0, vyrMatrix()}};
    s.environment.color = vyrColor(1.f);
    s.camera = fixtures::lookAt({0, 2, 1e-3}, {0, 0, 0}, 30.f);
    s.camera.orthographic = true;
    s.camera.orthoHeight = 0.8f;
    for (float thickness : {0.f, 1.f, 2.f}) {
        SCOPED_TRACE(thickness);
        paint.coatThickness = thickness;
        s.materials = {paint};
        const FloatFrame f = render(s, 16, 32, 32);
        float seen[3] = {0, 0, 0};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int c = 0; c < 3; ++c)
                    seen[c] += pixel(f, x, y)[c] / 1024.f;
        const double below = 1.0 - f0 * std::max(tint.r, std::max(tint.g, tint.b));
        for (int c = 0; c < 3; ++c) {
            double mean = 0;
            constexpr int kSteps = 2000;
            for (int i = 0; i < kSteps; ++i) {
                const double mu = (i + 0.5) / kSteps;
                mean += 2.0 * mu / kSteps * std::pow(double(tint[c]), thickness * 0.5 * (1.0 / inside(mu) + 1.0));
            }
            const float expected = float(f0 * tint[c] + below * mean);
            EXPECT_NEAR(seen[c], expected, 0.02f * expected) << "channel " << c;
        }
    }
}

TEST(PtSurfaces, ALacquerUnderASmallLampShowsWhatItsBsdfGathersOverTheLamp)
{
    // A lacquered floor seen straight down through a tiny window, under a
    // square lamp of half-width 0.1 at height 1, with one bounce: the
    // picture is the Bsdf's integral over the lamp, however the light
    // sample, the glossy lobes' own sample and the bounce share it out.
    const float emission = 10.f, half = 0.1f;
    const struct {
        const char *name;
        float roughness, lampX;
        bool coat;
        int cells;  // of the lamp's grid, a side
    } cases[] = {
        {"highlight within the lamp", 0.25f, 0.f, false, 1},
        {"highlight at the lamp's edge", 0.25f, 0.1f, false, 1},
        {"a sharp coat over a rough base", 0.6f, 0.05f, true, 1},
        {"highlight off the lamp", 0.15f, 0.3f, false, 1},
        {"a lamp of many triangles", 0.25f, 0.05f, false, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Material floor;
        floor.baseColor = vyrColor(0.1f, 0.25f, 0.7f);
        floor.roughness = c.roughness;
        if (c.coat) {
            floor.coatColor = vyrColor(1.f);
            floor.coatRoughness = 0.2f;
        }
        Material lamp;
        lamp.baseColor = vyrColor(0.f);
        lamp.specularWeight = 0.f;
        lamp.emission = vyrColor(emission);
        // The lamp's grid in the xz plane facing +y, turned to face down.
        Mesh grid;
        const int n = c.cells;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                grid.positions.push_back(
                    vyrVectorf(-half + 2 * half * float(i) / float(n), 0.f, -half + 2 * half * float(j) / float(n)));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, d = a + uint32_t(n + 1), e = d + 1;
                grid.indices.insert(grid.indices.end(), {a, d, b, b, d, e});
            }
        SceneDesc s;
        s.meshes = {fixtures::makePlane(5.f), grid};
        s.materials = {floor, lamp};
        vyrMatrix facingDown;
        facingDown.rotate_deg(180, 0, 0);
        facingDown.translate(c.lampX, 1.0, 0);
        s.instances = {{0, 0, vyrMatrix()}, {1, 1, facingDown}};
        const double down[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0.5, 0, 1};
        s.camera.cameraToWorld = vyrMatrix(down);
        s.camera.orthographic = true;
        s.camera.orthoHeight = 0.002f;

        // Midpoints over the lamp.
        const ShadingParams params = prepareMaterial(floor);
        const Vec3 up(0.f, 1.f, 0.f);
        const Bsdf bsdf(params, up, up, up);
        constexpr int kSteps = 400;
        const double area = double(2 * half / kSteps) * double(2 * half / kSteps);
        double expected[3] = {0, 0, 0};
        for (int j = 0; j < kSteps; ++j)
            for (int i = 0; i < kSteps; ++i) {
                const Vec3 q(c.lampX - half + 2 * half * (float(i) + 0.5f) / kSteps, 1.f,
                             -half + 2 * half * (float(j) + 0.5f) / kSteps);
                const float d2 = dot(q, q);
                const Vec3 wi = q * (1.f / std::sqrt(d2));
                const Vec3 f = bsdf.eval(wi);
                for (int k = 0; k < 3; ++k)
                    expected[k] += double(f[k]) * emission * wi.y / d2 * area;
            }
        const FloatFrame f = ptstill::render(s, 1024, 4, 4, 5, 1);
        double mean[3] = {0, 0, 0};
        for (size_t i = 0; i < f.rgba.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                mean[k] += f.rgba[i + size_t(k)] / double(f.rgba.size() / 4);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mean[k], expected[k], 0.015 * expected[k]) << "channel " << k;
    }
}
