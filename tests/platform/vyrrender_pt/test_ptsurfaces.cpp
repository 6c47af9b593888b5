// Surfaces beyond the layered material: a shadow-catching ground, and
// conductors and thin films whose reflectance is tabulated by angle.
#include <gtest/gtest.h>

#include <cmath>

#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptrenderer.h"

using namespace vyr::pt;

namespace {

FloatFrame render(const SceneDesc &scene, int passes, int width, int height)
{
    RenderSettings settings;
    settings.interactive = false;
    settings.seed = 3;
    settings.maxDepth = 16;
    Renderer r(settings);
    r.setResolution(width, height);
    r.setScene(scene);
    for (int i = 0; i < passes; ++i)
        EXPECT_TRUE(r.renderPass());
    FloatFrame f;
    EXPECT_TRUE(r.takeFrame(f));
    return f;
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
