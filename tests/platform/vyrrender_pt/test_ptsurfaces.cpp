// Surfaces beyond the layered material: a shadow-catching ground, and
// conductors and thin films whose reflectance is tabulated by angle.
#include <gtest/gtest.h>

#include <cmath>

#include "ptstill.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptrenderer.h"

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
    auto mean = [](const FloatFrame &f, int x0, int x1, int y0, int y1) {
        float sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += pixel(f, x, y).g;
        return sum / float((x1 - x0) * (y1 - y0));
    };
    const FloatFrame white = render(s, 32, 32, 32);
    EXPECT_NEAR(mean(white, 12, 20, 12, 20), 1.f, 0.02f);
    s.materials[0].baseColor = vyrColor(0.05f);
    const FloatFrame dark = render(s, 32, 32, 32);
    // The sphere spans columns 5 to 26 on the middle rows.
    const float middle = mean(dark, 14, 18, 14, 18), rim = mean(dark, 6, 8, 14, 18);
    EXPECT_GT(rim, 1.5f * middle) << rim << " at the rim, " << middle << " in the middle";
}
