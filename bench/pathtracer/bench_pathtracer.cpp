// Renders the 100,000-triangle product scene at 640x480 on all cores and
// compares the rays per second the renderer casts (camera, bounce and
// shadow rays) with Embree alone in the same BVH on the same number of
// threads: rtcIntersect1 on random incoherent rays (origins in the scene's
// bounds, directions uniform), and a replay of rays like the renderer's.
// Both Embree figures time the queries only; their rays are made
// beforehand.
//
// Two cases: "fixture" is the scene built by code (pt::fixtures), "file"
// the scene file the build writes (make_product.py), read through the
// scene parser and turned into the tracer's scene as the application does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "vyrrender/pt/ptfixtures.h"
#include "vyrrender/pt/ptparallel.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/vyrscenedb.h"
#include "vyrrender/vyrsceneparser.h"
#include "vyrrender/vyrscenetopt.h"

using namespace vyr::pt;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kRaysPerTask = 4096;
constexpr int kRandomRays = 1 << 20;

struct Rate {
    double rays = 0, seconds = 0;
    double perSecond() const { return seconds > 0 ? rays / seconds : 0; }
};

// Rays like the renderer's own: one camera ray per pixel, and from every
// hit a cosine-distributed bounce ray and a shadow ray towards a light
// sample.
struct RayMix {
    std::vector<Ray> intersect;
    std::vector<Ray> occlude;
};

struct Case {
    const char *name;
    SceneDesc scene;
    std::unique_ptr<Renderer> renderer;
    std::vector<Ray> random;
    RayMix mix;
    Rate traced, embree, embreeMix;
};

SceneDesc sceneFile()
{
    const std::unique_ptr<vyrScene, void (*)(vyrScene *)> scene(vyr_scene_new(), vyr_scene_delete);
    std::string error;
    if (!vyr_scene_parse_file(scene.get(), VYR_PRODUCT_SCENE_FILE, error)) {
        std::fprintf(stderr, "%s: %s\n", VYR_PRODUCT_SCENE_FILE, error.c_str());
        return SceneDesc();
    }
    return vyr_scene_to_pt(scene.get(), kWidth, kHeight);
}

std::vector<Ray> randomRays(const Bounds &b)
{
    const Vec3 extent = b.hi - b.lo;
    Rng rng(7, 0, 0);
    std::vector<Ray> rays(kRandomRays);
    for (Ray &r : rays) {
        r.origin = b.lo + extent * Vec3(rng.uniform(), rng.uniform(), rng.uniform());
        r.direction = sampleUniformSphere(next2(rng));
    }
    return rays;
}

RayMix rendererLikeRays(const World &world, const Camera &cameraDesc)
{
    RayMix m;
    CameraModel camera;
    camera.set(cameraDesc, kWidth, kHeight);
    Rng rng(5, 0, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Ray ray = camera.generate(x + rng.uniform(), y + rng.uniform(), {0.5f, 0.5f});
            m.intersect.push_back(ray);
            const Hit hit = world.accel().intersect(ray);
            if (!hit.valid())
                continue;
            const SurfacePoint sp = world.surface(hit);
            const Vec3 n = dot(sp.ng, ray.direction) < 0 ? sp.ng : -sp.ng;
            Ray bounce;
            bounce.origin = offsetRayOrigin(sp.p, n);
            bounce.direction = Onb(n).toWorld(sampleCosineHemisphere(next2(rng)));
            m.intersect.push_back(bounce);
            LightSample ls;
            const float choice = rng.uniform();
            if (world.lights().sample(sp.p, choice, next2(rng), ls) && dot(ls.wi, n) > 0) {
                Ray shadow = bounce;
                shadow.direction = ls.wi;
                m.occlude.push_back(shadow);
            }
        }
    return m;
}

Case g_cases[] = {{"fixture", {}, {}, {}, {}, {}, {}, {}}, {"file", {}, {}, {}, {}, {}, {}, {}}};

// Made on first use, so that a filtered run builds only what it measures.
Case &scenario(int index)
{
    Case &c = g_cases[index];
    if (!c.renderer) {
        c.scene = index == 0 ? fixtures::productScene() : sceneFile();
        RenderSettings s;
        s.interactive = false;
        c.renderer = std::make_unique<Renderer>(s);
        c.renderer->setResolution(kWidth, kHeight);
        c.renderer->setScene(c.scene);
        c.random = randomRays(c.renderer->world().accel().bounds());
        c.mix = rendererLikeRays(c.renderer->world(), c.scene.camera);
    }
    return c;
}

// The case of a benchmark's argument, or null (and the benchmark skipped)
// when its scene did not load.
Case *scenario(benchmark::State &state)
{
    Case &c = scenario(int(state.range(0)));
    state.SetLabel(c.name);
    if (c.renderer->world().triangleCount() == 0) {
        state.SkipWithError("the scene has no triangles");
        return nullptr;
    }
    return &c;
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void toEmbree(const Ray &r, RTCRay &out)
{
    out.org_x = r.origin.x;
    out.org_y = r.origin.y;
    out.org_z = r.origin.z;
    out.dir_x = r.direction.x;
    out.dir_y = r.direction.y;
    out.dir_z = r.direction.z;
    out.tnear = 0;
    out.tfar = kInfinity;
    out.time = 0;
    out.mask = 0xFFFFFFFFu;
    out.id = 0;
    out.flags = 0;
}

bool intersect(RTCScene scene, RTCIntersectContext &ctx, const Ray &r)
{
    RTCRayHit rh;
    toEmbree(r, rh.ray);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &rh);
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

bool occluded(RTCScene scene, RTCIntersectContext &ctx, const Ray &r)
{
    RTCRay ray;
    toEmbree(r, ray);
    rtcOccluded1(scene, &ctx, &ray);
    return ray.tfar < 0;
}

void BM_RendererPass(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    Renderer &r = *c.renderer;
    r.resetRayCounts();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        r.renderPass();
    const double seconds = secondsSince(start);
    const RayCounts counts = r.rayCounts();
    c.traced = {double(counts.total()), seconds};
    state.counters["rays/s"] = benchmark::Counter(double(counts.total()), benchmark::Counter::kIsRate);
    state.counters["camera"] = double(counts.camera) / double(state.iterations());
    state.counters["bounce"] = double(counts.bounce) / double(state.iterations());
    state.counters["shadow"] = double(counts.shadow) / double(state.iterations());
    state.counters["threads"] = r.settings().threads > 0 ? r.settings().threads : WorkerPool::hardwareThreads();
}

// Random origins in the scene's bounds and uniform directions.
void BM_EmbreeIncoherent(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    RTCScene scene = c.renderer->world().accel().scene();
    WorkerPool pool;  // as many threads as the renderer's
    const int tasks = kRandomRays / kRaysPerTask;
    std::atomic<uint64_t> hits{0};
    uint64_t rays = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pool.forEach(tasks, [&](int task) {
            RTCIntersectContext ctx;
            rtcInitIntersectContext(&ctx);
            ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
            uint64_t found = 0;
            const Ray *first = &c.random[size_t(task) * kRaysPerTask];
            for (const Ray *r = first; r != first + kRaysPerTask; ++r)
                found += intersect(scene, ctx, *r);
            hits.fetch_add(found, std::memory_order_relaxed);
        });
        rays += kRandomRays;
    }
    c.embree = {double(rays), secondsSince(start)};
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["hit fraction"] = double(hits.load()) / double(rays);
    state.counters["threads"] = pool.threads();
}

void BM_EmbreeRendererLikeRays(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    const RayMix &mix = c.mix;
    RTCScene scene = c.renderer->world().accel().scene();
    WorkerPool pool;
    const size_t all = mix.intersect.size() + mix.occlude.size();
    const int tasks = int((all + kRaysPerTask - 1) / kRaysPerTask);
    uint64_t rays = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pool.forEach(tasks, [&](int task) {
            RTCIntersectContext ctx;
            rtcInitIntersectContext(&ctx);
            ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
            const size_t begin = size_t(task) * kRaysPerTask, end = std::min(all, begin + kRaysPerTask);
            for (size_t i = begin; i < end; ++i) {
                const bool shadow = i >= mix.intersect.size();
                benchmark::DoNotOptimize(shadow ? occluded(scene, ctx, mix.occlude[i - mix.intersect.size()])
                                                : intersect(scene, ctx, mix.intersect[i]));
            }
        });
        rays += all;
    }
    c.embreeMix = {double(rays), secondsSince(start)};
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["shadow share"] = double(mix.occlude.size()) / double(all);
}

void bothScenes(benchmark::internal::Benchmark *b)
{
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

BENCHMARK(BM_RendererPass)->Apply(bothScenes);
BENCHMARK(BM_EmbreeIncoherent)->Apply(bothScenes);
BENCHMARK(BM_EmbreeRendererLikeRays)->Apply(bothScenes);

void summary(const Case &c)
{
    const double traced = c.traced.perSecond(), random = c.embree.perSecond(), mix = c.embreeMix.perSecond();
    if (traced <= 0 && random <= 0 && mix <= 0)
        return;
    std::printf("%s: triangles %zu, %dx%d, %d threads\n", c.name, c.renderer->world().triangleCount(), kWidth,
                kHeight, WorkerPool::hardwareThreads());
    std::printf("  renderer (camera+bounce+shadow)      %8.2f Mrays/s\n", traced / 1e6);
    std::printf("  embree rtcIntersect1, random rays    %8.2f Mrays/s  ratio %.2f (goal >= 0.5)\n", random / 1e6,
                random > 0 ? traced / random : 0.0);
    std::printf("  embree alone, renderer-like rays     %8.2f Mrays/s  ratio %.2f\n", mix / 1e6,
                mix > 0 ? traced / mix : 0.0);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Case &c : g_cases)
        summary(c);
    return 0;
}
