// The tracing interface on real scenes: rays against the published trace
// world, continuation rays and the ray context, BSDF components, the
// built-in shaders' info answers, the default module and the radiance-source
// adapter.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/shaders/vyrbsdf.h"
#include "vyrrender/shaders/vyrillum.h"
#include "vyrrender/shaders/vyrillumsource.h"
#include "vyrrender/render/vyrraycontext.h"
#include "vyrrender/shaders/vyrrtrtshader.h"
#include "vyrrender/render/vyrrenderers.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"
#include "vyrrender/shaders/vyrshaderinfo.h"
#include "vyrrender/render/vyrtraceworld.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Owns a scene for the length of a test. The conversion lets it stand wherever a vyrScene pointer
// is wanted; copying is off because two owners would delete the same scene twice.
struct Scene {
    Scene() : scene(vyr_scene_new()) {}
    ~Scene() { vyr_scene_delete(scene); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
    operator vyrScene *() const { return scene; }
    vyrScene *scene;
};

// Returns void because a fatal gtest assertion needs that. A failure leaves only this helper, so
// the calling test still runs on with whatever was parsed.
void parseText(vyrScene *scene, const std::string &text)
{
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_text(scene, text, error)) << error;
}

void parseCube(vyrScene *scene)
{
    std::string error;
    ASSERT_TRUE(vyr_scene_parse_file(scene, testsupport::fixturePath("scenes/cube.qsn").c_str(), error)) << error;
}

// The scene built into a path tracer world and published for rays while the
// object lives.
class Published {
public:
    explicit Published(vyrScene *scene) : m_scene(scene)
    {
        // The records and the description come from the same vyr_scene_to_pt call, so an instance
        // the tracer hits can be matched with its scene object and material.
        auto records = std::make_shared<vyrTrace_world>();
        m_world.setScene(vyr_scene_to_pt(scene, 64, 48, records.get()));
        // The records hold a bare pointer to the member m_world. A copied or moved object would
        // leave it pointing at the wrong world, hence the deleted copies below.
        records->world = &m_world;
        vyr_scene_set_trace_world(scene, records);
    }
    // The destructor's body runs before the members are destroyed, so the records are withdrawn
    // while m_world still exists and no later ray looks them up.
    ~Published() { vyr_scene_set_trace_world(m_scene, nullptr); }
    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;

private:
    // Not owned: the scene has to outlive this object, because the destructor withdraws the
    // records through it.
    vyrScene *m_scene;
    vyr::pt::World m_world;
};

// Leaves min_dist and dist at their defaults, the latter 1e20, so the ray is open-ended until a
// test narrows it. The direction is taken as given and not normalised.
vyrRay rayOf(vyrScene *scene, const vyrVector &origin, const vyrVector &direction)
{
    vyrRay ray;
    ray.scene = scene;
    ray.context = vyr_ray_context();
    ray.origin = origin;
    ray.direction = direction;
    return ray;
}

// Compares by component. A tolerance of 0 asks for exact equality, which the continuation ray test
// uses for its origin.
void expectNear(const vyrVector &a, const vyrVector &b, double tolerance = 1e-5)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectNear(const vyrColor &a, const vyrColor &b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
}

// The cube fixture: a unit cube on [-0.5, 0.5] x [0, 1] x [-0.5, 0.5] on a
// ground plane at y = 0 reaching to +-5.
class TracingCube : public ::testing::Test {
protected:
    void SetUp() override
    {
        parseCube(scene);
        published = std::make_unique<Published>(scene);
        // The context does not belong to the fixture's scene, so a mark left by an earlier test
        // would still stand. The continuation ray test counts from 0 and expects exactly 512 after
        // its first ray.
        vyr_ray_context()->ray_mark = 0;
    }

    // Starts at z = 5 and meets the cube's front face at z = 0.5, so the expected distance is 4.5.
    vyrRay front() { return rayOf(scene, {0, 0.5, 5}, {0, 0, -1}); }

    // Declared before published on purpose: members are destroyed in reverse order, and Published
    // still needs the scene when it withdraws its records.
    Scene scene;
    std::unique_ptr<Published> published;
};

TEST_F(TracingCube, IntersectFillsTheHit)
{
    vyrRay ray = front();
    ASSERT_TRUE(ray.intersect());
    EXPECT_NEAR(ray.dist, 4.5, 1e-5);
    ASSERT_NE(ray.hit_object, nullptr);
    EXPECT_STREQ(ray.hit_object->name, "Cube");
    ASSERT_NE(ray.hit_material, nullptr);
    EXPECT_STREQ(ray.hit_material->name, "Cube paint");
    expectNear(ray.hit_pos, {0, 0.5, 0.5});
    expectNear(ray.hit_normal, {0, 0, 1});
    expectNear(ray.geom_normal, {0, 0, 1});

    // Passes beside the cube, whose side ends at x = 0.5, and falls from y = 1 to the ground. The
    // direction has length 2, so a ray parameter would be 0.5 where the distance is 1.
    vyrRay down = rayOf(scene, {2, 1, 0}, {0, -2, 0});
    ASSERT_TRUE(down.intersect());
    EXPECT_NEAR(down.dist, 1.0, 1e-5) << "a distance, not a parameter of the unnormalised direction";
    EXPECT_STREQ(down.hit_material->name, "Ground");

    // From inside: the shading normal turns to the ray, the geometric one
    // stays outside, so the side shows that the ray leaves.
    vyrRay inside = rayOf(scene, {0, 0.5, 0}, {0, 0, -1});
    ASSERT_TRUE(inside.intersect());
    EXPECT_NEAR(inside.dist, 0.5, 1e-5);
    expectNear(inside.hit_normal, {0, 0, 1});
    expectNear(inside.geom_normal, {0, 0, -1});
}

TEST_F(TracingCube, IntersectMissesTheSkyAndHonoursTheInterval)
{
    vyrRay sky = rayOf(scene, {0, 3, 0}, {0, 1, 0});
    EXPECT_FALSE(sky.intersect());
    EXPECT_EQ(sky.dist, 1e20) << "a miss leaves the ray as it was";
    EXPECT_EQ(sky.hit_object, nullptr);

    vyrRay beyond = front();
    // The front face is 4.5 away and the back face, at z = -0.5, is 5.5 away. A start at 5 lies
    // between them.
    beyond.min_dist = 5.0;
    ASSERT_TRUE(beyond.intersect());
    EXPECT_NEAR(beyond.dist, 5.5, 1e-5) << "the front face lies before min_dist; the back face is next";

    vyrRay shortRay = front();
    // dist is the far limit on the way in and the hit distance on the way out. With 4.0 the ray
    // ends short of the face at 4.5, and the miss must leave the limit untouched.
    shortRay.dist = 4.0;
    EXPECT_FALSE(shortRay.intersect());
    EXPECT_EQ(shortRay.dist, 4.0);
}

TEST_F(TracingCube, PixelLocationInvertsThePrimaryRay)
{
    const vyrScene_options *options = vyr_scene_options(scene);
    for (const auto &[px, py] : {std::pair<int, int>{10, 20}, {320, 240}, {600, 450}}) {
        vyrRay ray;
        ray.scene = scene;
        // The offsets of 0.5 aim at the pixel's centre, so pixel 10, 20 has to come back as 10.5,
        // 20.5.
        ASSERT_TRUE(ray.make_primary_ray(px, py, 0.5, 0.5));
        // How far along the ray the point lies does not matter: each point in front of the camera
        // on this ray projects to the same pixel position.
        const vyrVector point = ray.origin + ray.direction * 7.0;
        double x = -1, y = -1;
        ASSERT_TRUE(vyr_pixel_location(scene, point, &x, &y)) << px << " " << py;
        EXPECT_NEAR(x, px + 0.5, 1e-3);
        EXPECT_NEAR(y, py + 0.5, 1e-3);
        // Behind the camera nothing is seen.
        EXPECT_FALSE(vyr_pixel_location(scene, ray.origin - ray.direction * 7.0, &x, &y));
    }
    EXPECT_GT(options->width, 0);
    // Both output pointers are null here, so the call has to refuse the point without writing
    // through them.
    EXPECT_FALSE(vyr_pixel_location(scene, {kNaN, 0, 0}, nullptr, nullptr));
    Scene empty;
    EXPECT_FALSE(vyr_pixel_location(empty, {0, 0, -1}, nullptr, nullptr));
}

TEST_F(TracingCube, MalformedRaysAreRefused)
{
    // Each row spoils one thing about the ray of front(), which would otherwise hit. When scene is
    // false the ray gets a null scene; the empty interval starts at 6 and ends at 5.
    struct Case {
        const char *what;
        vyrVector origin, direction;
        double min_dist, dist;
        bool scene;
    };
    const Case cases[] = {
        {"NaN direction", {0, 0.5, 5}, {kNaN, 0, -1}, 0, 1e20, true},
        {"zero direction", {0, 0.5, 5}, {0, 0, 0}, 0, 1e20, true},
        {"infinite origin", {0, HUGE_VAL, 5}, {0, 0, -1}, 0, 1e20, true},
        {"NaN min_dist", {0, 0.5, 5}, {0, 0, -1}, kNaN, 1e20, true},
        {"negative min_dist", {0, 0.5, 5}, {0, 0, -1}, -1, 1e20, true},
        {"empty interval", {0, 0.5, 5}, {0, 0, -1}, 6, 5, true},
        {"no scene", {0, 0.5, 5}, {0, 0, -1}, 0, 1e20, false},
    };
    for (const Case &c : cases) {
        vyrRay ray = rayOf(c.scene ? scene.scene : nullptr, c.origin, c.direction);
        ray.min_dist = c.min_dist;
        ray.dist = c.dist;
        EXPECT_FALSE(ray.intersect()) << c.what;
        // A refused ray must also leave hit_object null, since callers may look at it to tell a
        // hit.
        EXPECT_EQ(ray.hit_object, nullptr) << c.what;
    }
}

TEST(Tracing, NoTraceWorldNoHit)
{
    Scene scene;
    parseCube(scene);
    vyrRay ray = rayOf(scene, {0, 0.5, 5}, {0, 0, -1});
    EXPECT_FALSE(ray.intersect()) << "not published";
    {
        Published published(scene);
        // The same ray can be used again here because the miss above left its dist at 1e20.
        EXPECT_TRUE(ray.intersect());
    }
    // A fresh ray is needed: the hit cut the old one's dist to 4.5, and its next answer might then
    // depend on that limit and not on the withdrawal.
    vyrRay again = rayOf(scene, {0, 0.5, 5}, {0, 0, -1});
    EXPECT_FALSE(again.intersect()) << "withdrawn";
    EXPECT_EQ(vyr_scene_trace_world(nullptr), nullptr);
    // Only has to return: with no scene there is nowhere to publish the records.
    vyr_scene_set_trace_world(nullptr, std::make_shared<vyrTrace_world>());
}

// A world the thread keeps (a pick's) serves its rays while the published
// records stay as they were; the next one published takes over.
TEST(Tracing, AKeptWorldServesTheThreadUntilTheNextIsPublished)
{
    Scene scene;
    parseCube(scene);
    auto records = std::make_shared<vyrTrace_world>();
    vyr::pt::World world;
    world.setScene(vyr_scene_to_pt(scene, 64, 48, records.get()));
    records->world = &world;
    vyr_scene_trace_world_keep(scene, records);
    vyrRay ray = rayOf(scene, {0, 0.5, 5}, {0, 0, -1});
    EXPECT_TRUE(ray.intersect()) << "kept, though none is published";
    // This record has no world. That it still wins shows that the presence of a published record
    // decides, not whether it can trace anything.
    vyr_scene_set_trace_world(scene, std::make_shared<vyrTrace_world>());
    vyrRay again = rayOf(scene, {0, 0.5, 5}, {0, 0, -1});
    EXPECT_FALSE(again.intersect()) << "the published record, empty, takes over";
    vyr_scene_set_trace_world(scene, nullptr);
    vyr_scene_trace_world_keep(scene, records);
    // Besides testing that a kept world can be dropped, this keeps the thread from holding records
    // that point to the local world after the test has ended.
    vyr_scene_trace_world_keep(scene, nullptr);
    EXPECT_FALSE(again.intersect()) << "forgotten";
}

TEST_F(TracingCube, NewRayAccountsTheMarkAndReusesSlots)
{
    vyrRay_context *context = vyr_ray_context();
    vyrRay ray = front();
    // Values other than the defaults, so that the checks on the new ray show flags copied and
    // depth raised from 2 to 3.
    ray.flags = 0x5;
    ray.depth = 2;
    ASSERT_TRUE(ray.intersect());

    vyrRay *a = ray.new_ray(0);
    ASSERT_NE(a, nullptr);
    // One ray takes kRayBytes, here 512, of the mark; the mark is how the context knows which
    // slots are in use.
    EXPECT_EQ(context->ray_mark, 512u);
    // The origin is the hit position exactly. What keeps the new ray off its own surface is the
    // small positive min_dist checked below, not a shifted start.
    expectNear(a->origin, ray.hit_pos, 0);
    EXPECT_EQ(a->dist, 1e20);
    EXPECT_GT(a->min_dist, 0.0);
    EXPECT_LT(a->min_dist, 1e-2);
    EXPECT_EQ(a->depth, 3);
    EXPECT_EQ(a->flags, 0x5u);
    EXPECT_EQ(a->scene, ray.scene);
    EXPECT_EQ(a->context, context);

    // Onward through the cube: the face it starts on is not hit again.
    a->direction = {0, 0, -1};
    // From the front face at z = 0.5 to the back face at z = -0.5 is 1. Without min_dist the face
    // it starts on could be found at distance 0.
    ASSERT_TRUE(a->intersect());
    EXPECT_NEAR(a->dist, 1.0, 1e-4);

    vyrRay *b = a->new_ray(0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(context->ray_mark, 1024u);

    EXPECT_EQ(ray.new_ray(1), nullptr) << "type 0 is the only type";
    EXPECT_EQ(context->ray_mark, 1024u);

    // Rays handed out keep their place while more are handed out.
    std::vector<vyrRay *> more;
    // These raise the mark from 1024 to 52224. The checks after them would fail if growing the
    // storage moved or overwrote the rays a and b already point to.
    for (int i = 0; i < 100; ++i)
        more.push_back(ray.new_ray(0));
    EXPECT_EQ(b->depth, 4);
    EXPECT_NEAR(a->dist, 1.0, 1e-4);

    // 102 rays are a, b and the 100 above; the refused call of type 1 took nothing. The mark is
    // back at 0, so the next ray gets the first slot.
    context->ray_mark -= 102 * vyrRay_context::kRayBytes;
    EXPECT_EQ(ray.new_ray(0), a) << "given back, the slot serves again";

    // Sets the mark to the limit directly instead of asking for kMaxRays rays. A refused request
    // must not move it further.
    context->ray_mark = vyrRay_context::kMaxRays * vyrRay_context::kRayBytes;
    EXPECT_EQ(ray.new_ray(0), nullptr) << "a caller that never gives back is stopped";
    EXPECT_EQ(context->ray_mark, vyrRay_context::kMaxRays * vyrRay_context::kRayBytes);
    // The context is used by later tests too, so the mark must not stay at the limit, where
    // new_ray refuses.
    context->ray_mark = 0;
}

// A mark holds the block count from bit 20 up and the bytes used in the current block below that.
// One further block with 200000 bytes used therefore reads (1 << 20) | 200000, and the first block
// counts as 0.
TEST(Tracing, ArenaMarksPackCountAndUsedSize)
{
    vyrArena arena;
    EXPECT_EQ(arena.save(), 0u);
    void *first = arena.alloc(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    const uint32_t small = arena.save();
    EXPECT_EQ(small, 112u) << "sizes round up to 16";

    ASSERT_NE(arena.alloc(200000), nullptr) << "larger than a block: a block of its own";
    EXPECT_EQ(arena.count, 1u);
    EXPECT_EQ(arena.save(), (1u << 20) | 200000u);
    const uint32_t big = arena.save();

    arena.restore(small);
    EXPECT_EQ(arena.count, 0u);
    EXPECT_EQ(arena.save(), small);
    // big names block 1, but restoring small has already brought the count back to 0. Following
    // the stale mark would point the arena into a block it no longer has.
    arena.restore(big);
    EXPECT_EQ(arena.save(), small) << "a mark of blocks that are gone changes nothing";

    // 1 << 20 is one more than the largest size the 20 low bits can hold, so such a block could
    // not be saved and restored.
    EXPECT_EQ(arena.alloc(1u << 20), nullptr) << "beyond what a mark can hold";
    for (int i = 0; i < 3; ++i)
        arena.alloc(60000);
    // The count was 0 again before the loop, so these blocks come from the three allocations
    // alone.
    EXPECT_EQ(arena.count, 2u);
    arena.reset();
    EXPECT_EQ(arena.count, 0u);
    EXPECT_EQ(arena.save(), 0u);
    ASSERT_NE(arena.head, nullptr) << "the first block stays";
}

TEST(Tracing, RandomNumbersFollowTheSeed)
{
    vyrRay ray;
    ray.context = vyr_ray_context();
    // Any value but 0 will do; it shows that starting a sample resets the counter.
    ray.context->sample_counter = 7;
    vyr_ray_sample_begin(&ray, 42);
    EXPECT_EQ(ray.context->sample_counter, 0u);
    std::vector<float> first;
    for (int i = 0; i < 8; ++i) {
        first.push_back(vyr_ray_random(&ray));
        EXPECT_GE(first.back(), 0.f);
        EXPECT_LT(first.back(), 1.f);
    }
    vyr_ray_sample_begin(&ray, 42);
    // Compared exactly: the same seed must give the same sequence, which the sampling tests below
    // rely on for repeatable results.
    for (float value : first)
        EXPECT_EQ(vyr_ray_random(&ray), value);
    vyr_ray_sample_begin(nullptr, 1);
    EXPECT_GE(vyr_ray_random(nullptr), 0.f) << "the thread's context stands in";
}

// ------------------------------------------------------------------ BSDFs

const char *const kMaterials = R"(
shader "rtrt_surface" 1 {
  base_color rgb(0.8, 0.8, 0.8)
  specular 0
  roughness 1
}
shader "rtrt_surface" 2 {
  base_color rgb(0.9, 0.6, 0.3)
  metallic 1
  roughness 0.4
}
shader "rtrt_surface" 3 {
  metallic 1
  roughness 0
}
shader "rtrt_surface" 4 {
  base_color rgb(1, 1, 1)
  transmission 1
  roughness 0
  ior 1.5
}
shader "rtrt_surface" 5 {
  emission rgb(2, 2, 2)
  specular 0
}
shader "rtrt_surface" 6 {
  base_color rgb(0.5, 0.5, 0.5)
}
shader "rtrt_image" 7 {
  file "wood.jpg"
}
shader "rtrt_surface" 8 {
  link base_color @7
  specular 0
}
shader "rtrt_surface" 9 {
  opacity 0
}
shader "rtrt_surface" 10 {
  base_color rgb(0.2, 0.4, 0.6)
  transmission 0.5
}
shader "vyr_custom_glow" 11 {
  strength 2.5
}
material "Diffuse" { slot 0 @1 id 0 }
material "Glossy" { slot 0 @2 id 1 }
material "Mirror" { slot 0 @3 id 2 }
material "Glass" { slot 0 @4 id 3 }
material "Emissive" { slot 0 @5 id 4 }
material "Plastic" { slot 0 @6 id 5 }
material "Textured" { slot 0 @8 id 6 }
material "Cut away" { slot 0 @9 id 7 }
material "Tinted glass" { slot 0 @10 id 8 }
material "Foreign" { slot 0 @11 id 9 }
)";

// The values match the id given in each material line of kMaterials, not the shader numbers.
// kTextured is 6 but uses shader 8, because shader 7 is the image linked to its base colour. A new
// material has to keep both lists in step.
enum MaterialId : uint32_t {
    kDiffuse,
    kGlossy,
    kMirror,
    kGlass,
    kEmissive,
    kPlastic,
    kTextured,
    kCutAway,
    kTintedGlass,
    kForeign,
};

// No trace world is published here. Hits are filled in by hand, which lets a test choose the
// material and the incoming direction without any geometry.
class TracingBsdf : public ::testing::Test {
protected:
    void SetUp() override { parseText(scene, kMaterials); }

    // A ray that came down along -z onto a surface facing +z at the origin.
    vyrRay hitOn(uint32_t material, const vyrVector &direction = {0, 0, -1})
    {
        // The hit fields are fixed whatever the direction, so a slanted direction does not really
        // lead from this origin to hit_pos. The tests using it read the direction, the normals and
        // the position, not the path between them.
        vyrRay ray = rayOf(scene, {0, 0, 1}, direction);
        ray.dist = 1;
        ray.hit_material = vyr_material_get(scene, material);
        ray.hit_pos = {0, 0, 0};
        ray.hit_normal = {0, 0, 1};
        ray.geom_normal = {0, 0, 1};
        return ray;
    }

    vyrShader *shaderOf(uint32_t material) { return vyr_material_get(scene, material)->shader; }

    Scene scene;
};

// Keeps the order of the components, so the comparisons below also fix which one comes first;
// other tests index components[0] and components[1] on that ground.
std::vector<uint32_t> typesOf(const vyrBSDF &bsdf)
{
    std::vector<uint32_t> types;
    for (const auto &c : bsdf.components)
        types.push_back(c->type);
    return types;
}

TEST_F(TracingBsdf, ComponentsFollowTheMaterial)
{
    struct Case {
        uint32_t material;
        std::vector<uint32_t> types;
    };
    // An emitting surface lists its emission before its diffuse part. A linked base colour gives
    // one component carrying both flags, and a shader type the library does not build in gets the
    // same pair as the plastic.
    const Case cases[] = {
        {kDiffuse, {VYR_BSDF_DIFFUSE}},
        {kGlossy, {VYR_BSDF_GLOSSY}},
        {kMirror, {VYR_BSDF_SPECULAR}},
        {kGlass, {VYR_BSDF_SPECULAR, VYR_BSDF_TRANSMISSION}},
        {kEmissive, {VYR_BSDF_EMISSION, VYR_BSDF_DIFFUSE}},
        {kPlastic, {VYR_BSDF_DIFFUSE, VYR_BSDF_GLOSSY}},
        {kTextured, {VYR_BSDF_DIFFUSE | VYR_BSDF_EVAL_DIFFUSE}},
        {kForeign, {VYR_BSDF_DIFFUSE, VYR_BSDF_GLOSSY}},
    };
    for (const Case &c : cases) {
        vyrRay ray = hitOn(c.material);
        vyrBSDF bsdf;
        // The return value is the number of components, checked apart from the list itself.
        EXPECT_EQ(vyr_shader_bsdf(&bsdf, &ray), int(c.types.size())) << vyr_material_get(scene, c.material)->name;
        EXPECT_EQ(typesOf(bsdf), c.types) << vyr_material_get(scene, c.material)->name;
    }

    vyrBSDF bsdf;
    vyrRay ray = hitOn(kDiffuse);
    vyr_shader_bsdf(&bsdf, &ray);
    expectNear(bsdf.components[0]->color, vyrColor(0.8f));
    // The same bsdf is filled again, so components[0] must be the new material's and not the 0.8
    // diffuse from the call before. The assignment inside the argument gives an object whose
    // address can be taken.
    vyr_shader_bsdf(&bsdf, &(ray = hitOn(kEmissive)));
    expectNear(bsdf.components[0]->color, vyrColor(2.f));
    vyr_shader_bsdf(&bsdf, &(ray = hitOn(kForeign)));
    // The neutral grey the image shows.
    expectNear(bsdf.components[0]->color, vyrColor(0.5f));
}

TEST_F(TracingBsdf, NoHitNoComponents)
{
    vyrBSDF bsdf;
    vyrRay missed = hitOn(kDiffuse);
    // 1e20 is the distance of a ray that has hit nothing, so the ray counts as a miss although its
    // hit fields are filled in.
    missed.dist = 1e20;
    EXPECT_EQ(vyr_shader_bsdf(&bsdf, &missed), 0);
    vyrRay bare = hitOn(kDiffuse);
    bare.hit_material = nullptr;
    EXPECT_EQ(vyr_shader_bsdf(&bsdf, &bare), 0);
    EXPECT_EQ(vyr_shader_bsdf(&bsdf, nullptr), 0);
    EXPECT_EQ(vyr_shader_bsdf(nullptr, &bare), 0);
    // Here the shader is passed explicitly and is null, unlike the calls above, which leave the
    // argument out.
    EXPECT_EQ(vyr_shader_bsdf(&bsdf, &bare, nullptr), 0);
    EXPECT_TRUE(bsdf.components.empty());
    vyrColor out;
    EXPECT_EQ(bsdf.eval(&out, &bare, &bare), 0) << "an empty BSDF evaluates to nothing";
}

TEST_F(TracingBsdf, DiffuseSamplingIsCosineWeighted)
{
    vyrRay ray = hitOn(kDiffuse);
    vyrBSDF bsdf;
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray), 1);
    // The fixed seed makes the average below the same on each run.
    vyr_ray_sample_begin(&ray, 3);
    double cosSum = 0;
    constexpr int kSamples = 4000;
    for (int i = 0; i < kSamples; ++i) {
        vyrRay next;
        vyrColor weight;
        ASSERT_EQ(bsdf.components[0]->sample(&weight, &ray, &next), 1);
        // The weight is the reflected value times the cosine over the sampling density. For albedo
        // / pi and a density of cosine / pi all but the albedo cancels, so each sample carries
        // exactly 0.8.
        expectNear(weight, vyrColor(0.8f));
        EXPECT_GT(next.direction.z, 0.0);
        EXPECT_NEAR(next.direction.length(), 1.0, 1e-5);
        EXPECT_GT(next.min_dist, 0.0);
        cosSum += next.direction.z;
    }
    // Uniform directions would average 0.5. With 4000 samples the standard error is about 0.004,
    // so 0.02 tells the two apart without failing by chance.
    EXPECT_NEAR(cosSum / kSamples, 2.0 / 3.0, 0.02) << "mean cosine of a cosine-weighted hemisphere";

    // Evaluation: albedo / pi times the cosine.
    vyrRay up = hitOn(kDiffuse, {0, 0, 1});
    up.direction = {0, 0, 1};
    vyrRay slanted = up;
    // A unit vector at 60 degrees from the normal: the cosine is 0.5, so the expected value is 0.8
    // * 0.5 / pi, about 0.127.
    slanted.direction = {0, std::sqrt(0.75), 0.5};
    vyrColor value;
    ASSERT_EQ(bsdf.eval(&value, &ray, &up), 1);
    EXPECT_NEAR(value.r, 0.8f / 3.14159265f, 1e-4f);
    ASSERT_EQ(bsdf.eval(&value, &ray, &slanted), 1);
    EXPECT_NEAR(value.g, 0.4f / 3.14159265f, 1e-4f);
    vyrRay below = up;
    below.direction = {0, 0, -1};
    // A direction under the surface still counts as evaluated and returns 1; only the value is
    // black.
    ASSERT_EQ(bsdf.eval(&value, &ray, &below), 1);
    EXPECT_EQ(value, vyrColor(0.f));
}

TEST_F(TracingBsdf, TexturedDiffuseAsksTheShader)
{
    vyrRay ray = hitOn(kTextured);
    vyrBSDF bsdf;
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray), 1);
    vyrColor asked;
    // The shader's own answer is the reference, so the test holds whatever the image contains. The
    // component must pass it on unchanged, hence the exact comparison below.
    EXPECT_EQ(vyr_call_info_shader(&ray, shaderOf(kTextured), VYR_INFO_DIFFUSE_EVAL, &asked), 1);
    vyrRay next;
    vyrColor weight;
    ASSERT_EQ(bsdf.components[0]->sample(&weight, &ray, &next), 1);
    EXPECT_EQ(weight, asked);
}

TEST_F(TracingBsdf, GlassRefractsReflectsAndKeepsLightInside)
{
    vyrRay ray = hitOn(kGlass);
    vyrBSDF bsdf;
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray), 2);
    // These refer to objects the bsdf owns. Filling the bsdf again may replace them, so the later
    // cases index components anew.
    vyrBSDF_component &mirror = *bsdf.components[0];
    vyrBSDF_component &through = *bsdf.components[1];
    vyrRay next;
    vyrColor weight;

    // Head-on: straight through, less the 4% that ior 1.5 reflects.
    ASSERT_EQ(through.sample(&weight, &ray, &next), 1);
    expectNear(next.direction, {0, 0, -1});
    // At normal incidence the reflected share is ((1.5 - 1) / (1.5 + 1)) squared, which is 0.04.
    // The two components split the light between them: 0.96 passes and 0.04 returns.
    EXPECT_NEAR(weight.r, 0.96f, 1e-4f);
    ASSERT_EQ(mirror.sample(&weight, &ray, &next), 1);
    expectNear(next.direction, {0, 0, 1});
    EXPECT_NEAR(weight.r, 0.04f, 1e-4f);

    // Entering at 60 degrees bends towards the normal (Snell).
    const double s = std::sin(60 * 3.14159265358979 / 180);
    ray = hitOn(kGlass, {s, 0, -0.5});
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray), 2);
    ASSERT_EQ(bsdf.components[1]->sample(&weight, &ray, &next), 1);
    // The sine of the angle is divided by 1.5: 0.866 becomes 0.577, while z stays negative because
    // the ray goes on into the glass.
    EXPECT_NEAR(next.direction.x, s / 1.5, 1e-5);
    EXPECT_LT(next.direction.z, 0.0);

    // Leaving at 60 degrees from inside is past the critical angle (41.8):
    // everything goes back in.
    vyrRay inside = hitOn(kGlass, {s, 0, 0.5});
    // The shading normal is turned to face the ray while geom_normal stays at +z. That difference
    // tells the shader that the ray is leaving the glass.
    inside.hit_normal = {0, 0, -1};
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &inside), 2);
    // The transmission component itself handles total reflection: it flips z and returns full
    // weight, so no light is lost inside.
    ASSERT_EQ(bsdf.components[1]->sample(&weight, &inside, &next), 1);
    expectNear(next.direction, {s, 0, -0.5});
    expectNear(weight, vyrColor(1.f));
}

TEST_F(TracingBsdf, GlossySamplesStayAboveTheSurface)
{
    vyrRay ray = hitOn(kGlossy, {0.6, 0, -0.8});
    vyrBSDF bsdf;
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray), 1);
    vyr_ray_sample_begin(&ray, 11);
    int produced = 0;
    double meanWeight = 0;
    for (int i = 0; i < 2000; ++i) {
        vyrRay next;
        vyrColor weight;
        // A sample may come back empty. Those are skipped and left out of the mean, and the check
        // after the loop makes sure that at least three quarters of the 2000 remain.
        if (!bsdf.components[0]->sample(&weight, &ray, &next))
            continue;
        ++produced;
        EXPECT_GT(next.direction.z, 0.0);
        EXPECT_TRUE(std::isfinite(weight.r));
        meanWeight += weight.r;
    }
    ASSERT_GT(produced, 1500);
    EXPECT_LE(meanWeight / produced, 1.0) << "a conductor reflects no more than arrives";
    EXPECT_GT(meanWeight / produced, 0.5);

    // A mirror sends the ray straight back out.
    ray = hitOn(kMirror, {0.6, 0, -0.8});
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray), 1);
    vyrRay next;
    vyrColor weight;
    ASSERT_EQ(bsdf.components[0]->sample(&weight, &ray, &next), 1);
    // Only z changes sign. The tolerance is wider than elsewhere, so a direction very slightly off
    // the ideal mirror still passes.
    expectNear(next.direction, {0.6, 0, 0.8}, 1e-2);
}

// ------------------------------------------------------------ environment

std::string environmentScene(const char *color, const char *extra = "")
{
    // color is spliced in after the word color, and the intensity of 2 doubles it: rgb(0.1, 0.2,
    // 0.3) is seen as 0.2, 0.4, 0.6. extra lands inside the shader's braces and must end in a
    // newline, or the closing brace joins its last line.
    return std::string(R"(
camera "Camera" {
  position vec(0, 1, 0)
  "id" 1
  nested {
    shader "rtrt_environment" 1 {
      color )") + color + R"(
      intensity 2
)" + extra + R"(    }
  }
  "reflection map" @1
  transform matrix(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 1, 0, 1)
}
)";
}

// Goes through the current camera, so the scene must already have one.
vyrShader *environmentOf(vyrScene *scene) { return vyr_camera_get(scene)->environment_shader; }

TEST(TracingEnvironment, EvalIsThePlainColour)
{
    Scene scene;
    parseText(scene, environmentScene("rgb(0.1, 0.2, 0.3)"));
    vyrShader *env = environmentOf(scene);
    ASSERT_NE(env, nullptr);

    vyrRay ray = rayOf(scene, {0, 0, 0}, {0.3, 0.4, -0.5});
    vyrBSDF bsdf;
    // Passing the environment's shader explicitly makes the call work on a ray that has hit
    // nothing.
    ASSERT_EQ(vyr_shader_bsdf(&bsdf, &ray, env), 1);
    ASSERT_EQ(bsdf.components[0]->type, uint32_t(VYR_BSDF_EMISSION));
    const vyrColor expected(0.2f, 0.4f, 0.6f);
    vyrColor out;
    ASSERT_EQ(bsdf.eval(&out, &ray, &ray), 1);
    expectNear(out, expected);
    {
        Published published(scene);
        vyrRay other = rayOf(scene, {0, 0, 0}, {0, -1, 0});
        ASSERT_EQ(bsdf.eval(&out, &ray, &other), 1);
        // The trace world's map gives the same.
        expectNear(out, expected);
    }
    // A direction that is not a number is refused with 0, unlike a diffuse surface seen from
    // below, which evaluates to black.
    vyrRay bad = rayOf(scene, {0, 0, 0}, {kNaN, 0, 0});
    EXPECT_EQ(bsdf.eval(&out, &ray, &bad), 0);
}

TEST(TracingEnvironment, SceneToPtRecordsInstancesAndTheCurrentCamera)
{
    Scene scene;
    parseCube(scene);
    parseText(scene, R"(
camera "Second" {
  "id" 40
  nested {
    shader "rtrt_environment" 7 {
      color rgb(1, 0, 0)
    }
  }
  "reflection map" @7
  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1)
}
)");
    vyrTrace_world records;
    vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, 64, 48, &records);
    // Entry i of objects and materials belongs to instance i, so the lengths have to agree; a
    // hit's instance index is useless otherwise.
    ASSERT_EQ(records.objects.size(), desc.instances.size());
    ASSERT_EQ(records.materials.size(), desc.instances.size());
    EXPECT_STREQ(records.objects[0]->name, "Cube");
    EXPECT_STREQ(records.materials[1]->name, "Ground");
    // Parsing a second camera does not make it current: the environment still comes from the
    // first.
    EXPECT_EQ(records.environment_shader, vyr_camera_list(scene).front()->environment_shader);
    expectNear(records.environment_mean, {0.55f, 0.7f, 0.95f});

    ASSERT_TRUE(vyr_camera_use(scene, "Second"));
    // The same records are passed a second time. If the call only appended, the lists would be
    // twice as long as desc.instances.
    desc = vyr_scene_to_pt(scene, 64, 48, &records);
    // Element 12 is the first number of the matrix's last row, the x of the camera's position.
    EXPECT_EQ(desc.camera.cameraToWorld.m[12], 7.0) << "the current camera, not the first";
    expectNear(records.environment_mean, {1, 0, 0});
    EXPECT_EQ(records.objects.size(), desc.instances.size()) << "records start afresh";
}

// The mean as a plain sum over every texel, weighted by its row's sine.
vyrColor referenceMean(const vyr::pt::Environment &env)
{
    // NaN, infinities, negative values and zero become 0; the smallest positive float passes. Used
    // on texels, on the intensity and on the results, so the reference is finite.
    const auto usable = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.f; };
    double sum[3] = {0, 0, 0}, weight = 0;
    for (int y = 0; y < env.height; ++y) {
        // Rows near the poles of the map cover less of the sphere. With 5 rows the first weighs
        // sin(18 degrees), about 0.31, and the middle one 1.
        const double w = std::sin((y + 0.5) / env.height * 3.14159265358979323846);
        for (int x = 0; x < env.width; ++x) {
            for (int c = 0; c < 3; ++c)
                sum[c] += w * usable(env.rgb[(size_t(y) * env.width + x) * 3 + c]);
            // A bad texel adds its weight too, so it darkens the mean as black and is not merely
            // left out.
            weight += w;
        }
    }
    const float scale = usable(env.intensity);
    return {usable(float(sum[0] / weight) * scale), usable(float(sum[1] / weight) * scale),
            usable(float(sum[2] / weight) * scale)};
}

TEST(TracingEnvironment, MapMeanWeighsRowsAndCountsBadTexelsAsBlack)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -2.5f, -0.f,
                         std::numeric_limits<float>::denorm_min()};
    // Widths below and above a four-texel step, with and without a rest.
    for (const int width : {1, 3, 4, 9, 16}) {
        vyr::pt::Environment env;
        env.width = width;
        env.height = 5;
        env.intensity = 1.5f;
        env.rgb.resize(size_t(width) * 5 * 3);
        // Every seventh value is a bad one, taken in turn from the six. As 7 and 3 share no
        // factor, they wander through the three colour channels. The rest lie between 0.1 and
        // about 14.4, shuffled by the 37 so neighbours differ.
        for (size_t i = 0; i < env.rgb.size(); ++i)
            env.rgb[i] = i % 7 == 3 ? bad[(i / 7) % 6] : 0.1f + float((i * 37) % 101) / 7.f;
        const vyrColor mean = vyr_rtrt_environment_mean(env);
        const vyrColor expected = referenceMean(env);
        // Compared exactly, so a faster summation has to end in the same float as the plain one. A
        // different order of adding can be enough to break this.
        EXPECT_EQ(mean.r, expected.r) << width;
        EXPECT_EQ(mean.g, expected.g) << width;
        EXPECT_EQ(mean.b, expected.b) << width;
    }
}

// ------------------------------------------------------------ info answers

TEST(TracingShaderInfo, RequestTable)
{
    Scene scene;
    parseText(scene, kMaterials);
    // Both texts number a shader 1. The cases rely on the camera's nested shader staying apart
    // from the diffuse surface of the same number.
    parseText(scene, environmentScene("rgb(0.25, 0.5, 1)"));
    vyrShader *env = environmentOf(scene);
    auto surface = [&](uint32_t id) { return vyr_material_get(scene, id)->shader; };
    vyrRay ray = rayOf(scene, {0, 0, 0}, {0, 1, 0});

    struct Case {
        const char *what;
        vyrShader *shader;
        int request;
        int64_t result;
    };
    // The requests here are answered by the return value alone, so the data pointer is null. A
    // request the shader does not know gives 0, as does one meant for another kind of shader.
    const Case cases[] = {
        {"cut away", surface(kCutAway), VYR_INFO_PASS_THROUGH, 1},
        {"opaque", surface(kDiffuse), VYR_INFO_PASS_THROUGH, 0},
        {"realtime", env, VYR_INFO_REALTIME, 1},
        {"settings copied", env, VYR_INFO_ENV_COPIED, 1},
        {"unknown to the environment", env, 12345, 0},
        {"unknown to a surface", surface(kDiffuse), 12345, 0},
        {"environment request to a surface", surface(kDiffuse), VYR_INFO_ENV_MEAN, 0},
        {"foreign shader", surface(kForeign), VYR_INFO_PASS_THROUGH, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vyr_call_info_shader(&ray, c.shader, c.request, nullptr), c.result) << c.what;

    float mean[3] = {0, 0, 0};
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_ENV_MEAN, mean), 1);
    // The colour times the intensity of 2: 0.25 becomes 0.5 and 1 becomes 2.
    EXPECT_FLOAT_EQ(mean[0], 0.5f);
    EXPECT_FLOAT_EQ(mean[2], 2.f);
    vyrColor seen;
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_ENV_COLOR, &seen), 1);
    expectNear(seen, {0.5f, 1.f, 2.f});
    float gamma = 0, gain = 0;
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_GAMMA, &gamma), 1);
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_GAIN, &gain), 1);
    EXPECT_EQ(gamma, 1.f);
    EXPECT_EQ(gain, 1.f);

    unsigned char record[64] = {};
    EXPECT_EQ(vyr_call_info_shader(&ray, surface(kTintedGlass), VYR_INFO_TRANSMISSION, record), 1);
    float tint[3];
    // The record is raw bytes and the tint sits at an offset in it; copying avoids reading floats
    // through a pointer of another type or alignment.
    std::memcpy(tint, record + kVyrTransmissionColorOffset, sizeof tint);
    // The base colour times the transmission: 0.2 * 0.5 = 0.1 and 0.6 * 0.5 = 0.3.
    EXPECT_FLOAT_EQ(tint[0], 0.1f);
    EXPECT_FLOAT_EQ(tint[2], 0.3f);
    EXPECT_EQ(vyr_call_info_shader(&ray, surface(kDiffuse), VYR_INFO_TRANSMISSION, record), 0);

    vyrColor diffuse;
    EXPECT_EQ(vyr_call_info_shader(&ray, surface(kDiffuse), VYR_INFO_DIFFUSE_EVAL, &diffuse), 1);
    expectNear(diffuse, vyrColor(0.8f));
}

TEST(TracingShaderInfo, EnvironmentKeepsWhatItIsTold)
{
    Scene scene;
    parseText(scene, environmentScene("rgb(1, 1, 1)", "      \"image\" \"studio.hdr\"\n"));
    vyrShader *env = environmentOf(scene);
    vyrRay ray = rayOf(scene, {0, 0, 0}, {0, 1, 0});

    vyrImage *image = nullptr;
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_ENV_IMAGE, &image), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->name, "studio.hdr");

    // The data pointer works in both directions: here the shader takes the text in. The cast is
    // needed only because the same parameter also serves requests that write.
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_ENV_MAP_NAME, const_cast<char *>("other.hdr")), 1);
    EXPECT_EQ(env->info_state.map_name, "other.hdr");
    // Cleared first, so the image found above cannot be mistaken for an answer to the next
    // request, which now looks for the new name.
    image = nullptr;
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_ENV_IMAGE, &image), 0) << "no image of that name";
    EXPECT_EQ(image, nullptr);

    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_ENV_TEXT2, const_cast<char *>("second")), 1);
    EXPECT_EQ(env->info_state.second_text, "second");
    int32_t on = 1;
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_GROUND_INDIRECT, &on), 1);
    EXPECT_EQ(env->info_state.ground_indirect, 1);
    // A request that reads its value from the data pointer has to refuse null instead of reading
    // through it.
    EXPECT_EQ(vyr_call_info_shader(&ray, env, VYR_INFO_GROUND_INDIRECT, nullptr), 0);
    EXPECT_EQ(vyr_call_info_shader(nullptr, env, VYR_INFO_ENV_COLOR, nullptr), 0);
}

// ------------------------------------------------- modules and the adapter

// A white diffuse floor under a uniform white sky, seen from above.
const char *const kFurnace = R"(
shader "rtrt_surface" 1 {
  base_color rgb(0.8, 0.8, 0.8)
  specular 0
  roughness 1
}
material "Floor" { slot 0 @1 id 0 }
object "Floor" visible {
  id 2
  mesh {
    positions 4 (-50 0 50  50 0 50  50 0 -50  -50 0 -50)
    triangles 2 (0 1 2  0 2 3)
  }
  material_ref 0
}
camera "Camera" {
  "id" 3
  fov 40.0
  nested {
    shader "rtrt_environment" 4 {
      color rgb(1, 1, 1)
    }
  }
  "reflection map" @4
  transform matrix(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 1, 0, 1)
}
)";

// The library's own path tracing.
class DefaultModule : public vyrIllum_api {
public:
    // Overrides just these three methods; the radiance, direct light and caustics calls in the
    // tests below reach the base class. The environment is answered as black, so the 0.8 those
    // tests expect has to come from the trace world's sky.
    void init_frame(vyrScene *) override {}
    void init(vyrScene *) override {}
    int32_t compute_environment(vyrColor *out, vyrRay *) override
    {
        *out = vyrColor(0.f);
        return 1;
    }
};

// One diffuse bounce through the tracing interface.
class BounceModule : public DefaultModule {
public:
    // Runs on several render threads at once, since renderThrough asks for three. The only state
    // the module shares between calls is the atomic counter.
    int32_t compute_radiance(vyrColor *out, vyrRay *ray) override
    {
        calls.fetch_add(1);
        *out = vyrColor(0.f);
        // Coverage ends up as the pixel's alpha: 0 for a ray that reaches the sky, 1 once a
        // surface is hit.
        ray->coverage = 0.f;
        vyrBSDF sky;
        // Built before the ray is traced because both outcomes need it: a miss shows the sky
        // directly, a hit uses it to light the bounce.
        vyr_shader_bsdf(&sky, ray, vyr_camera_get(ray->scene)->environment_shader);
        if (!ray->intersect())
            return sky.eval(out, ray, ray);
        ray->coverage = 1.f;
        vyrBSDF surface;
        // Must follow the hit, as the new ray starts from hit_pos. It is null when the context has
        // no slot left.
        vyrRay *next = ray->new_ray(0);
        if (!next || vyr_shader_bsdf(&surface, ray) == 0)
            return 0;
        vyrColor weight, light;
        // Light arrives only if the bounce escapes to the sky. Above a flat floor it does, giving
        // the weight 0.8 times a sky of 1.
        if (surface.components[0]->sample(&weight, ray, next) && !next->intersect() && sky.eval(&light, ray, next))
            *out = weight * light;
        // new_ray raised the mark by this much and nothing else in this method lowers it, so the
        // slot is given back here.
        ray->context->ray_mark -= vyrRay_context::kRayBytes;
        return 1;
    }

    std::atomic<int> calls{0};
};

struct FurnaceImage {
    double mean = 0;
    double alpha = 0;
    uint64_t cameraRays = 0;
    uint64_t bounceRays = 0;
};

// Renders the furnace at 16 x 12 with the module as radiance source and averages the frame. The
// scene goes into the renderer first, then the records are pointed at the renderer's world and
// published, since the module's rays find that world through the scene.
FurnaceImage renderThrough(vyrIllum_api &module, int passes)
{
    Scene scene;
    parseText(scene, kFurnace);
    vyr_scene_options(scene)->trace_depth = 4;
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    settings.threads = 3;
    vyr::pt::Renderer renderer(settings);
    renderer.setResolution(16, 12);
    auto records = std::make_shared<vyrTrace_world>();
    renderer.setScene(vyr_scene_to_pt(scene, 16, 12, records.get()));
    records->world = &renderer.world();
    vyr_scene_set_trace_world(scene, records);
    renderer.setRadianceSource(vyr_illum_radiance_source(scene, &module));
    for (int i = 0; i < passes; ++i)
        EXPECT_TRUE(renderer.renderPass());
    vyr::pt::FloatFrame frame;
    EXPECT_TRUE(renderer.takeFrame(frame));
    // The records point into the renderer, a local of this function, so they are withdrawn before
    // it is destroyed.
    vyr_scene_set_trace_world(scene, nullptr);

    FurnaceImage out;
    const size_t pixels = frame.rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        out.mean += (frame.rgba[4 * i] + frame.rgba[4 * i + 1] + frame.rgba[4 * i + 2]) / 3.0;
        out.alpha += frame.rgba[4 * i + 3];
    }
    out.mean /= double(pixels);
    out.alpha /= double(pixels);
    out.cameraRays = renderer.rayCounts().camera;
    out.bounceRays = renderer.rayCounts().bounce;
    return out;
}

TEST(TracingModules, AdapterShadesEveryCameraRayThroughTheModule)
{
    BounceModule module;
    const FurnaceImage image = renderThrough(module, 4);
    // 192 pixels times 4 passes is 768: one call for each camera ray, none skipped or repeated.
    EXPECT_EQ(module.calls.load(), 16 * 12 * 4);
    EXPECT_EQ(image.cameraRays, uint64_t(16 * 12 * 4));
    EXPECT_EQ(image.bounceRays, uint64_t(16 * 12 * 4)) << "the bounce that found the sky";
    // The tolerance can be this tight after 4 passes because each sample carries exactly 0.8;
    // there is no noise to average out.
    EXPECT_NEAR(image.mean, 0.8, 1e-4) << "albedo times a white sky";
    // The camera looks straight down from a height of 1 on a floor reaching 50 to each side, so no
    // pixel sees past it.
    EXPECT_DOUBLE_EQ(image.alpha, 1.0);
}

TEST(TracingModules, DefaultRadianceTracesPathsOnTheTraceWorld)
{
    DefaultModule module;
    const FurnaceImage image = renderThrough(module, 16);
    // Unlike the bounce module, path tracing here is allowed some noise, hence 16 passes and a
    // wider tolerance.
    EXPECT_NEAR(image.mean, 0.8, 0.03) << "the furnace: albedo times a white sky";
    EXPECT_DOUBLE_EQ(image.alpha, 1.0);
    EXPECT_EQ(image.cameraRays, uint64_t(16 * 12 * 16));
    EXPECT_GT(image.bounceRays, 0u);

    EXPECT_STREQ(module.name(), "default");
    EXPECT_EQ(module.set_options(nullptr, VYR_ILLUM_ENV_SAMPLER, vyrIllum_val{1}), 0);
    // Starts at 5 to show that the output is cleared even though the call returns 0.
    vyrColor out(5.f);
    EXPECT_EQ(module.compute_caustics(&out, nullptr), 0);
    EXPECT_EQ(out, vyrColor(0.f));
    Scene scene;
    EXPECT_EQ(vyr_illum_radiance_source(nullptr, &module), nullptr);
    EXPECT_EQ(vyr_illum_radiance_source(scene, nullptr), nullptr);
}

TEST(TracingModules, WithoutTraceWorldNothingIsTraced)
{
    Scene scene;
    parseText(scene, kFurnace);
    DefaultModule module;
    vyrRay ray = rayOf(scene, {0, 1, 0}, {0, -1, 0});
    // Coverage and colour start at 1, so the zeros expected below prove that the call reset them
    // and did not merely return early.
    ray.coverage = 1.f;
    vyrColor out(1.f);
    EXPECT_EQ(module.compute_radiance(&out, &ray), 0);
    EXPECT_EQ(out, vyrColor(0.f));
    EXPECT_EQ(ray.coverage, 0.f);
    float direct[3] = {1, 1, 1};
    EXPECT_EQ(module.compute_direct(direct, &ray, 0), 0);
    EXPECT_EQ(module.compute_radiance(nullptr, &ray), 0);
    EXPECT_EQ(module.compute_direct(direct, nullptr, 0), 0);
}

TEST(TracingModules, DirectLightAtTheHit)
{
    Scene scene;
    parseText(scene, kFurnace);
    Published published(scene);
    DefaultModule module;
    vyrRay ray = rayOf(scene, {0, 1, 0}, {0, -1, 0});
    ASSERT_TRUE(ray.intersect());
    vyr_ray_sample_begin(&ray, 5);
    double sum = 0;
    constexpr int kSamples = 4000;
    for (int i = 0; i < kSamples; ++i) {
        float direct[3];
        ASSERT_EQ(module.compute_direct(direct, &ray, 0), 1);
        // A single call gives a random estimate, so only the average is compared. The sky and the
        // floor are grey, and one channel is enough.
        sum += direct[1];
    }
    EXPECT_NEAR(sum / kSamples, 0.8, 0.05) << "the sky's light on the floor";

    // A black sky and no lamps: no lights at all.
    vyr_camera_get(scene)->environment_shader = nullptr;
    // Replaces the records of published, which is still alive. On leaving, dark withdraws first
    // and published then sets null once more, which changes nothing.
    Published dark(scene);
    float direct[3] = {1, 1, 1};
    vyrRay again = rayOf(scene, {0, 1, 0}, {0, -1, 0});
    ASSERT_TRUE(again.intersect());
    EXPECT_EQ(module.compute_direct(direct, &again, 0), 0);
    // Started at 1, so a 0 here means the output is cleared although no light was found.
    EXPECT_EQ(direct[0], 0.f);
}

}  // namespace
