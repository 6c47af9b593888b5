#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vyrrender/pt/geometry/ptcamera.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptsampler.h"

using namespace vyr::pt;

TEST(PtCamera, RaysFollowThePlacementAndTheLens)
{
    // Placed at (1, 2, 3), turned 90 degrees about +y: it looks along -x.
    Camera cam;
    cam.cameraToWorld = fixtures::turnThenMove(90, 1, 2, 3);
    cam.fovY = 90.f;
    CameraModel model;
    model.set(cam, 200, 100);

    const Ray centre = model.generate(100, 50, {0.5f, 0.5f});
    EXPECT_NEAR(centre.origin.x, 1.f, 1e-5);
    EXPECT_NEAR(centre.direction.x, -1.f, 1e-5);
    // Top edge of a 90 degree field: 45 degrees up; the image is twice as
    // wide as high.
    const Ray top = model.generate(100, 0, {0.5f, 0.5f});
    EXPECT_NEAR(top.direction.y, std::sqrt(0.5f), 1e-5);
    const Ray right = model.generate(200, 50, {0.5f, 0.5f});
    EXPECT_NEAR(std::atan2(std::fabs(right.direction.z), -right.direction.x), std::atan(2.f), 1e-5);

    // Orthographic: parallel rays from a window of the given height.
    cam.orthographic = true;
    cam.orthoHeight = 4.f;
    model.set(cam, 200, 100);
    const Ray low = model.generate(100, 100, {0.5f, 0.5f});
    EXPECT_NEAR(low.origin.y, 0.f, 1e-5);
    EXPECT_NEAR(low.direction.x, -1.f, 1e-5);

    // Thin lens: rays through one pixel leave the lens apart and meet on the
    // plane in focus.
    cam.orthographic = false;
    cam.aperture = 0.5f;
    cam.focalDistance = 5.f;
    model.set(cam, 200, 100);
    Vec3 meet[2], from[2];
    const Sample2 lens[2] = {{0.1f, 0.2f}, {0.9f, 0.7f}};
    for (int i = 0; i < 2; ++i) {
        const Ray r = model.generate(140, 30, lens[i]);
        from[i] = r.origin;
        // The plane in focus is x = 1 - 5.
        meet[i] = r.origin + r.direction * ((r.origin.x + 4.f) / -r.direction.x);
    }
    EXPECT_GT(length(from[0] - from[1]), 0.05f);
    EXPECT_NEAR(meet[0].y, meet[1].y, 1e-4);
    EXPECT_NEAR(meet[0].z, meet[1].z, 1e-4);
}

TEST(PtCamera, PinholeLanesMakeTheRaysOfOneAtATime)
{
    Camera cam;
    cam.cameraToWorld = fixtures::turnThenMove(35, 1, -2, 3);
    cam.fovY = 50.f;
    CameraModel model;
    model.set(cam, 640, 480);
    diffuse::Pinhole pinhole;
    ASSERT_TRUE(model.pinhole(pinhole));

    // 37 jittered pixels (not a multiple of any width) of assorted blocks.
    const int n = 37;
    diffuse::Jitter in;
    std::vector<PathSampler> samplers;
    for (int i = 0; i < n + 16; ++i) {
        samplers.emplace_back(5, 77, uint32_t(i * 7919));
        in.key[i] = samplers.back().key();
        in.x0[i] = float((i * 97) % 640);
        in.y0[i] = float((i * 31) % 480);
        in.w[i] = float(1 << (i % 3));
        in.h[i] = float(1 << (i % 2));
    }
    in.reversedIndex = samplers[0].reversedIndex();
    // Every width this processor runs.
    for (int width = 4; width <= diffuse::lanes(); width *= 2) {
        SCOPED_TRACE(width);
        std::vector<Ray> lanes(48);
        diffuse::laneBuild(width).pinholeRays(in, pinhole, n, reinterpret_cast<float *>(lanes.data()));
        for (int i = 0; i < n; ++i) {
            PathSampler s = samplers[size_t(i)];
            s.setDimension(dim::kJitter);
            const Sample2 u = s.get2D();
            const Ray one = model.generate(in.x0[i] + u.u * in.w[i], in.y0[i] + u.v * in.h[i], {0.5f, 0.5f});
            EXPECT_EQ(std::memcmp(&one, &lanes[size_t(i)], sizeof one), 0) << i;
        }
    }
    cam.orthographic = true;
    model.set(cam, 640, 480);
    EXPECT_FALSE(model.pinhole(pinhole));
}

TEST(PtCamera, ABoxShowsInsideTheRectItsPlaceGivesInTheFrame)
{
    // Every point of a box that lies ahead of the eye shows inside the
    // rect; a box wholly behind the eye shows nowhere. The second camera's
    // axes are turned and scaled, as a placed camera's may be.
    constexpr int kWidth = 160, kHeight = 90;
    Camera plain = fixtures::lookAt({0, 1.5, 6}, {0, 1, 0}, 40.f);
    Camera scaled = plain;
    vyrMatrix grow;
    grow.scale(2.0);
    scaled.cameraToWorld = grow * fixtures::turnThenMove(30, 1, 1.5, 6);
    struct Case {
        const char *name;
        Vec3 lo, hi;
        CameraModel::Shows shows;
        bool open;  // reaches past the camera's plane: unbounded on a side
    };
    const Case cases[] = {
        {"ahead", {-0.5f, 0.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, CameraModel::Shows::Within, false},
        {"ahead, beside the frame", {20, 0, -1}, {21, 1, 0}, CameraModel::Shows::Within, false},
        {"behind", {-1, 0, 8}, {1, 2, 9}, CameraModel::Shows::Nowhere, false},
        {"a ground under the eye, reaching behind it", {-20, -0.1f, -20}, {20, 0, 20}, CameraModel::Shows::Within, true},
        {"around the eye", {-1, 0.5f, 4}, {2, 2.5f, 8}, CameraModel::Shows::Within, true},
    };
    for (const Camera &cam : {plain, scaled}) {
        CameraModel model;
        model.set(cam, kWidth, kHeight);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Bounds box;
            box.extend(c.lo);
            box.extend(c.hi);
            double rect[4] = {0, 0, 0, 0};
            const CameraModel::Shows shows = model.imageRect(box, rect);
            if (&cam == &plain) {
                EXPECT_EQ(shows, c.shows);
                if (shows == CameraModel::Shows::Within) {
                    EXPECT_EQ(c.open, !(std::isfinite(rect[0]) && std::isfinite(rect[1]) && std::isfinite(rect[2]) &&
                                        std::isfinite(rect[3])));
                }
            }
            ASSERT_NE(shows, CameraModel::Shows::Anywhere);
            Rng rng(7, 0, 0);
            int ahead = 0;
            for (int i = 0; i < 4000; ++i) {
                // Corners and edges as well as the inside.
                auto along = [&](float lo, float hi) {
                    const float u = rng.uniform();
                    return u < 0.1f ? lo : u > 0.9f ? hi : lo + (hi - lo) * rng.uniform();
                };
                const Vec3 p(along(c.lo.x, c.hi.x), along(c.lo.y, c.hi.y), along(c.lo.z, c.hi.z));
                float x, y;
                if (!model.imagePosition(p, x, y))
                    continue;
                ++ahead;
                ASSERT_EQ(shows, CameraModel::Shows::Within);
                EXPECT_GE(x * kWidth, rect[0] - 1e-3);
                EXPECT_LE(x * kWidth, rect[2] + 1e-3);
                EXPECT_GE(y * kHeight, rect[1] - 1e-3);
                EXPECT_LE(y * kHeight, rect[3] + 1e-3);
            }
            if (shows == CameraModel::Shows::Within) {
                EXPECT_GT(ahead, 0);
            }
        }
    }
    // Only a pinhole's rays all leave the eye.
    Camera lens = plain;
    lens.aperture = 0.1f;
    Camera ortho = plain;
    ortho.orthographic = true;
    for (const Camera &cam : {lens, ortho}) {
        CameraModel model;
        model.set(cam, kWidth, kHeight);
        Bounds box;
        box.extend(Vec3(-0.5f, 0.5f, -0.5f));
        box.extend(Vec3(0.5f, 1.5f, 0.5f));
        double rect[4];
        EXPECT_EQ(model.imageRect(box, rect), CameraModel::Shows::Anywhere);
    }
}
