#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/geometry/pttilecull.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/ptrenderer.h"
#include "ptmaterials.h"

using namespace vyr::pt;

namespace {

int clearCount(const std::vector<uint8_t> &clear)
{
    int n = 0;
    for (uint8_t c : clear)
        n += c;
    return n;
}

// A small ball near the top left of the frame, a ground under the eye that
// reaches behind it, and a box behind the eye: the ground's box crosses the
// camera's plane, the last one's lies wholly behind it.
SceneDesc ballAndGround()
{
    SceneDesc s;
    s.meshes = {fixtures::makeSphere(0.2f, 16, 8), fixtures::makePlane(30.f), fixtures::makeBox(1.f)};
    s.materials = {ptmaterials::whiteDiffuse()};
    s.instances = {{0, 0, fixtures::translation(-1.6, 2.4, 0)},
                   {1, 0, fixtures::translation(0, -0.5, 0)},
                   {2, 0, fixtures::translation(0, 1, 12)}};
    s.camera = fixtures::lookAt({0, 1, 6}, {0, 1, 0}, 40.f);
    return s;
}

// The ball alone over the shadow ground, which shows the sky map and, here,
// no shadows.
SceneDesc shadowGround()
{
    SceneDesc s = ballAndGround();
    s.instances = {s.instances[0]};
    s.environment = fixtures::makeSky(256, 128, true);
    s.ground.enabled = true;
    s.ground.shadows = false;
    s.ground.size = 8.f;
    return s;
}

}  // namespace

TEST(PtTileCull, NoCameraRayOfAClearTileMeetsAnything)
{
    // Rays across each clear tile, its edges included, as full passes (16
    // pixels a side) and previews (64) make them: none meets a surface.
    // Much of each frame is clear.
    struct Case {
        const char *name;
        SceneDesc scene;
        int width, height, span;
        double leastClear;  // share of the tiles
    };
    const Case cases[] = {
        {"product, full pass", fixtures::productScene(), 320, 180, 16, 0.25},
        {"product, preview", fixtures::productScene(), 640, 360, 64, 0.1},
        {"ball over a ground", ballAndGround(), 128, 128, 16, 0.2},
        {"ball over a shadow ground", shadowGround(), 128, 128, 16, 0.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.setScene(c.scene);
        CameraModel camera;
        camera.set(c.scene.camera, c.width, c.height);
        const std::vector<uint8_t> clear = clearTiles(world, camera, c.width, c.height, c.span);
        const int across = (c.width + c.span - 1) / c.span, down = (c.height + c.span - 1) / c.span;
        ASSERT_EQ(clear.size(), size_t(across * down));
        EXPECT_GE(clearCount(clear), int(c.leastClear * across * down));
        EXPECT_LT(clearCount(clear), across * down);
        constexpr int kSteps = 4;  // rays a pixel along each side, and the far edge
        for (int t = 0; t < across * down; ++t) {
            if (!clear[size_t(t)])
                continue;
            const int x0 = t % across * c.span, y0 = t / across * c.span;
            for (int i = 0; i <= c.span * kSteps; ++i)
                for (int j = 0; j <= c.span * kSteps; ++j) {
                    const float x = float(x0) + float(i) / kSteps, y = float(y0) + float(j) / kSteps;
                    const Ray ray = camera.generate(x, y, {0.5f, 0.5f});
                    ASSERT_FALSE(world.accel().intersect(ray).valid()) << "tile " << t << " at " << x << ", " << y;
                    ASSERT_FALSE(world.ground().enabled() && world.ground().meets(ray, kInfinity))
                        << "the ground, tile " << t << " at " << x << ", " << y;
                }
        }
    }
}

TEST(PtTileCull, NoTileIsClearWhereCameraRaysDoNotAllLeaveTheEye)
{
    SceneDesc lens = ballAndGround();
    lens.camera.aperture = 0.05f;
    SceneDesc ortho = ballAndGround();
    ortho.camera.orthographic = true;
    for (const SceneDesc *s : {&lens, &ortho}) {
        World world;
        world.setScene(*s);
        CameraModel camera;
        camera.set(s->camera, 128, 128);
        EXPECT_TRUE(clearTiles(world, camera, 128, 128, 16).empty());
    }
}

TEST(PtTileCull, ClearTilesShowTheBackdropAsTracedRaysWouldBitForBit)
{
    // The same frame with and without a thin turned rod, whose box covers
    // much of the sky: where neither frame meets a surface, the tiles the
    // rod's box keeps from being clear are traced, the others not, and the
    // pixels agree bit for bit. Under a plain backdrop, under the sky map
    // and over a shadow ground, in previews and full passes.
    SceneDesc plain = ballAndGround();
    plain.environment.color = vyrColor(0.7f, 0.8f, 1.f);
    SceneDesc map = ballAndGround();
    map.environment = fixtures::makeSky(256, 128, true);
    SceneDesc ground = shadowGround();
    for (const SceneDesc *base : {&plain, &map, &ground}) {
        SceneDesc rod = *base;
        rod.meshes.push_back(fixtures::makeBox(1.f));
        vyrMatrix thin;
        thin.scale(3.0, 0.02, 0.02);
        thin.rotate_deg(0, 0, 35);
        thin.translate(1.2, 1.6, 0);
        rod.instances.push_back({uint32_t(rod.meshes.size() - 1), 0, thin});
        {
            World a, b;
            a.setScene(*base);
            b.setScene(rod);
            CameraModel camera;
            camera.set(base->camera, 128, 128);
            ASSERT_GT(clearCount(clearTiles(a, camera, 128, 128, 16)),
                      clearCount(clearTiles(b, camera, 128, 128, 16)) + 4);
        }
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(interactive ? "preview" : "full pass");
            FloatFrame frames[2];
            for (int k = 0; k < 2; ++k) {
                RenderSettings settings;
                settings.interactive = interactive;
                settings.threads = 2;
                Renderer r(settings);
                r.setResolution(128, 128);
                r.setScene(k == 0 ? *base : rod);
                ASSERT_TRUE(r.renderPass());
                ASSERT_TRUE(r.takeFrame(frames[k]));
            }
            if (interactive) {
                EXPECT_GT(frames[0].info.blockSize, 1u);
            }
            int compared = 0;
            for (size_t px = 0; px < frames[0].rgba.size(); px += 4) {
                if (frames[0].rgba[px + 3] != 0.f || frames[1].rgba[px + 3] != 0.f)
                    continue;
                ++compared;
                ASSERT_EQ(std::memcmp(&frames[0].rgba[px], &frames[1].rgba[px], 4 * sizeof(float)), 0)
                    << "pixel " << px / 4;
            }
            EXPECT_GT(compared, 128 * 128 / 4);
        }
    }
}
