#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/system/ptparallel.h"
#include "threadcount.h"

using namespace vyr::pt;

namespace {

Ray rayFrom(Vec3 origin, Vec3 dir)
{
    Ray r;
    r.origin = origin;
    r.direction = normalize(dir);
    return r;
}

}  // namespace

// A small scene is built on the calling thread alone: Embree starts or wakes
// no worker of its own for it, whose spinning would take processors from the
// tracer's workers. (In a process where an earlier build started them, the
// count stays as it was either way.)
TEST(PtAccel, ASmallSceneIsBuiltOnTheCallingThread)
{
    SceneDesc s;
    s.meshes = {fixtures::makeBox(1.f), fixtures::makeBox(0.5f)};
    s.instances = {{0, 0, fixtures::turnThenMove(45, 5, 0, 0)}, {1, 0, fixtures::turnThenMove(0, -5, 0, 0)}};
    // Workers of the pools of earlier tests may still be ending.
    WorkerPool::waitForEndedWorkers();
    const int before = liveThreads();
    ASSERT_GT(before, 0);
    for (int build = 0; build < 3; ++build) {
        World world;
        world.setScene(s);
        EXPECT_EQ(liveThreads(), before) << "build " << build;
        EXPECT_EQ(world.accel().intersect(rayFrom({-5, 0, 10}, {0, 0, -1})).instance, 1u);
    }
}

TEST(PtAccel, EmbreeTransformMapsPointsLikeTheMatrix)
{
    vyrMatrix m;
    m.scale(1.5, 0.5, 2.0);
    m.rotate_deg(10, 20, 30);
    m.translate(3, -4, 5);
    const std::array<float, 12> e = embreeTransform(m);
    for (const vyrVector p : {vyrVector(0, 0, 0), vyrVector(1, 0, 0), vyrVector(0.3, -2, 7)}) {
        const vyrVector want = m.transform_pos(p);
        const double got[3] = {e[0] * p.x + e[3] * p.y + e[6] * p.z + e[9],
                               e[1] * p.x + e[4] * p.y + e[7] * p.z + e[10],
                               e[2] * p.x + e[5] * p.y + e[8] * p.z + e[11]};
        EXPECT_NEAR(got[0], want.x, 1e-5);
        EXPECT_NEAR(got[1], want.y, 1e-5);
        EXPECT_NEAR(got[2], want.z, 1e-5);
    }
}

TEST(PtAccel, RaysHitInstancedCubesWhereTheirTransformsPutThem)
{
    SceneDesc s;
    s.meshes = {fixtures::makeBox(1.f)};
    vyrMatrix bigHigh;
    bigHigh.scale(2.0);
    bigHigh.translate(0, 3, 0);
    // A 45 degree turn about y puts the cube's vertical edges at 0.7071 from
    // its axis, where an unturned cube would reach only 0.5.
    s.instances = {{0, 0, fixtures::turnThenMove(45, 5, 0, 0)}, {0, 0, bigHigh}};
    World world;
    world.setScene(s);
    const float edge = std::sqrt(0.5f);

    struct Case {
        Vec3 origin;
        bool hits;
        uint32_t instance;
        float t;
    };
    const Case cases[] = {
        {{5, 0, 10}, true, 0, 10.f - edge},  // the turned cube's front edge
        {{5.65f, 0, 10}, true, 0, 10.f - (edge - 0.65f)},
        {{5.75f, 0, 10}, false, 0, 0},       // past the turned corner
        {{4.f, 0, 10}, false, 0, 0},
        {{0, 3.9f, 10}, true, 1, 9.f},       // the scaled cube's face at z = 1
        {{0, 4.1f, 10}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y);
        const Hit hit = world.accel().intersect(rayFrom(c.origin, {0, 0, -1}));
        ASSERT_EQ(hit.valid(), c.hits);
        if (!c.hits)
            continue;
        EXPECT_EQ(hit.instance, c.instance);
        EXPECT_NEAR(hit.t, c.t, 1e-4);
        const SurfacePoint sp = world.surface(hit);
        EXPECT_NEAR(sp.p.z, c.origin.z - c.t, 1e-4);
        EXPECT_NEAR(length(sp.ng), 1.f, 1e-5);
        EXPECT_GT(dot(sp.ng, Vec3(0, 0, 1)), 0.f) << "normal faces the ray";
        EXPECT_NEAR(sp.ng.y, 0.f, 1e-5);
    }
    // Off the edge the turned cube shows one face, its normal turned 45 degrees.
    const SurfacePoint face = world.surface(world.accel().intersect(rayFrom({5.3f, 0, 10}, {0, 0, -1})));
    EXPECT_NEAR(std::fabs(face.ng.x), edge, 1e-4);
    EXPECT_NEAR(face.ng.z, edge, 1e-4);
}

TEST(PtAccel, BrokenInputIsLeftOutInsteadOfRead)
{
    SceneDesc s;
    Mesh bad = fixtures::makeBox(1.f);
    bad.indices.push_back(1000);  // a triangle naming missing vertices
    bad.indices.push_back(0);
    bad.indices.push_back(1);
    bad.normals.pop_back();       // one normal short: normals are ignored
    s.meshes = {bad, Mesh()};
    vyrMatrix singular(0.0);
    s.instances = {
        {0, 7, fixtures::translation(0, 0, 0)},   // material index out of range
        {5, 0, fixtures::translation(3, 0, 0)},   // missing mesh
        {1, 0, fixtures::translation(6, 0, 0)},   // empty mesh
        {0, 0, singular},
        {0, 0, fixtures::translation(9, 0, 0)},
    };
    s.materials = {Material()};
    World world;
    world.setScene(s);
    EXPECT_EQ(world.triangleCount(), 24u);
    EXPECT_EQ(world.accel().lastError(), RTC_ERROR_NONE);

    const struct {
        float x;
        bool hits;
        uint32_t instance;
    } cases[] = {{0, true, 0}, {3, false, 0}, {6, false, 0}, {9, true, 4}};
    for (const auto &c : cases) {
        const Hit hit = world.accel().intersect(rayFrom({c.x, 0, 10}, {0, 0, -1}));
        EXPECT_EQ(hit.valid(), c.hits) << c.x;
        if (hit.valid()) {
            EXPECT_EQ(hit.instance, c.instance);
        }
    }
    // The out-of-range material index falls back to the default material,
    // kept after the given ones.
    EXPECT_EQ(world.instance(0).material, 1u);
}

TEST(PtAccel, FixtureMeshesFaceOutwards)
{
    // Glass needs the winding to tell inside from outside.
    for (const Mesh &m : {fixtures::makeBox(1.f), fixtures::makeSphere(1.f, 24, 12),
                          fixtures::makeTorusKnot(1.f, 0.3f, 200, 16)}) {
        const MeshData d = prepareMesh(m);
        size_t disagree = 0;
        for (size_t t = 0; t < d.triangleCount(); ++t) {
            const uint32_t *i = &d.indices[3 * t];
            const Vertex &a = d.vertices[i[0]], &b = d.vertices[i[1]], &c = d.vertices[i[2]];
            const Vec3 ng = cross(b.p - a.p, c.p - a.p);
            const Vec3 ns = a.n + b.n + c.n;
            // The sphere's pole triangles have no area to face anywhere.
            if (dot(ng, ns) < 0 && length(ng) > 1e-6f)
                ++disagree;
        }
        EXPECT_EQ(disagree, 0u);
    }
    EXPECT_EQ(prepareMesh(fixtures::productScene().meshes[0]).triangleCount(), 100000u);
}

// A mesh's big arrays live on their own mappings, aligned to huge pages:
// every value survives growth across the size where they move there, a
// copy and the mapping's trimmed ends (an unmapped page would fault).
TEST(PtAccel, BigMeshArraysKeepTheirValuesOnHugePageStorage)
{
    const Mesh source = fixtures::productScene().meshes[0];
    const MeshData d = prepareMesh(source);
    ASSERT_GE(d.indices.size() * sizeof(uint32_t), hugepages::kMinBytes);
    ASSERT_EQ(d.indices.size(), source.indices.size());
    for (const void *array : {static_cast<const void *>(d.vertices.data()), static_cast<const void *>(d.indices.data())})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % (uintptr_t(2) << 20), 0u);
    const MeshData copy = d;
    size_t differ = 0;
    for (size_t i = 0; i < d.indices.size(); ++i)
        differ += d.indices[i] != source.indices[i] || copy.indices[i] != d.indices[i];
    EXPECT_EQ(differ, 0u);
    ASSERT_EQ(copy.vertices.size(), d.vertices.size());
    EXPECT_EQ(std::memcmp(copy.vertices.data(), d.vertices.data(), d.vertices.size() * sizeof(Vertex)), 0);

    std::vector<uint32_t, HugePageAllocator<uint32_t>> grown;
    const size_t count = 3 * hugepages::kMinBytes / sizeof(uint32_t);
    for (size_t i = 0; i < count; ++i)
        grown.push_back(uint32_t(i * 2654435761u));
    size_t wrong = 0;
    for (size_t i = 0; i < count; ++i)
        wrong += grown[i] != uint32_t(i * 2654435761u);
    EXPECT_EQ(wrong, 0u);
}

TEST(PtAccel, PartBoxesHoldEveryPlacedTriangle)
{
    // Each triangle lies whole in one of the boxes: several to an instance
    // (a knot scaled unevenly, turned and moved, and a ball); one each for
    // instances with too many parts between them; past a few hundred
    // instances one for all.
    auto inside = [](const Bounds &b, const vyrVectorf &p) {
        return p.x >= b.lo.x && p.x <= b.hi.x && p.y >= b.lo.y && p.y <= b.hi.y && p.z >= b.lo.z && p.z <= b.hi.z;
    };
    auto held = [&](const SceneDesc &scene, size_t boxes) {
        World world;
        world.setScene(scene);
        const std::vector<Bounds> &parts = world.accel().partBounds();
        if (boxes > 0) {
            EXPECT_EQ(parts.size(), boxes);
        } else {
            EXPECT_GT(parts.size(), 4 * scene.instances.size());
        }
        for (const Instance &inst : scene.instances) {
            const std::array<float, 12> m = embreeTransform(inst.objectToWorld);
            std::vector<vyrVectorf> placed;
            for (const auto &p : scene.meshes[inst.mesh].positions)
                placed.push_back({m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9], m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10],
                                  m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11]});
            const std::vector<uint32_t> &idx = scene.meshes[inst.mesh].indices;
            for (const Bounds &b : parts)
                ASSERT_TRUE(isFinite(b.lo) && isFinite(b.hi));
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                const vyrVectorf *v[3] = {&placed[idx[t]], &placed[idx[t + 1]], &placed[idx[t + 2]]};
                if (!isFinite(Vec3(*v[0])) || !isFinite(Vec3(*v[1])) || !isFinite(Vec3(*v[2])))
                    continue;
                ASSERT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const Bounds &b) {
                    return inside(b, *v[0]) && inside(b, *v[1]) && inside(b, *v[2]);
                })) << "instance " << (&inst - scene.instances.data()) << ", triangle " << t / 3;
            }
        }
    };
    SceneDesc two;
    two.meshes = {fixtures::makeTorusKnot(1.f, 0.3f, 200, 12), fixtures::makeSphere(0.5f, 16, 8)};
    vyrMatrix knot;
    knot.scale(1.0, 2.0, 0.5);
    knot.rotate_deg(30, 10, 0);
    knot.translate(2.5, 1, -1);
    two.instances = {{0, 0, knot}, {1, 0, fixtures::turnThenMove(0, -2, 0.5, 0)}};
    held(two, 0);
    SceneDesc knots = two;
    knots.instances.clear();
    for (int i = 0; i < 30; ++i)
        knots.instances.push_back({0, 0, fixtures::turnThenMove(12 * i, 3 * (i % 6), 0, 3 * (i / 6))});
    held(knots, knots.instances.size());
    // Embree leaves out a triangle with a vertex that is not finite: so do
    // the boxes.
    SceneDesc broken = two;
    for (const float bad : {std::nanf(""), INFINITY}) {
        Mesh &m = broken.meshes[1];
        m.positions.push_back({bad, 0, 0});
        m.indices.insert(m.indices.end(), {0, 1, uint32_t(m.positions.size() - 1)});
    }
    held(broken, 0);
    SceneDesc many;
    many.meshes = {fixtures::makeBox(0.1f)};
    for (int i = 0; i < 300; ++i)
        many.instances.push_back({0, 0, fixtures::translation(i % 40, i / 40, (i * 7) % 5)});
    held(many, 1);
}
