// Renders the 100,000-triangle product fixture at 640x480 on all cores and
// compares the rays per second the renderer casts (camera, bounce and
// shadow rays) with Embree alone in the same BVH on the same number of
// threads: rtcIntersect1 on random incoherent rays (origins in the scene's
// bounds, directions uniform), and a replay of rays like the renderer's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "vyrrender/pt/ptfixtures.h"
#include "vyrrender/pt/ptparallel.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/pt/ptsampler.h"

using namespace vyr::pt;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kRaysPerTask = 4096;

Renderer &renderer()
{
    static std::unique_ptr<Renderer> r = [] {
        RenderSettings s;
        s.interactive = false;
        auto made = std::make_unique<Renderer>(s);
        made->setResolution(kWidth, kHeight);
        made->setScene(fixtures::productScene());
        return made;
    }();
    return *r;
}

struct Rate {
    double rays = 0, seconds = 0;
    double perSecond() const { return seconds > 0 ? rays / seconds : 0; }
};
Rate g_renderer, g_embree, g_embreeMix;

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_RendererPass(benchmark::State &state)
{
    Renderer &r = renderer();
    r.resetRayCounts();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        r.renderPass();
    const double seconds = secondsSince(start);
    const RayCounts c = r.rayCounts();
    g_renderer = {double(c.total()), seconds};
    state.counters["rays/s"] = benchmark::Counter(double(c.total()), benchmark::Counter::kIsRate);
    state.counters["camera"] = double(c.camera) / double(state.iterations());
    state.counters["bounce"] = double(c.bounce) / double(state.iterations());
    state.counters["shadow"] = double(c.shadow) / double(state.iterations());
    state.counters["threads"] = r.settings().threads > 0 ? r.settings().threads : WorkerPool::hardwareThreads();
}
BENCHMARK(BM_RendererPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_EmbreeIncoherent(benchmark::State &state)
{
    const World &world = renderer().world();
    RTCScene scene = world.accel().scene();
    const Bounds b = world.accel().bounds();
    const Vec3 extent = b.hi - b.lo;
    WorkerPool pool;  // as many threads as the renderer's
    const int tasks = kWidth * kHeight / kRaysPerTask * 4;
    std::atomic<uint64_t> hits{0};
    uint32_t round = 0;
    uint64_t rays = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++round;
        pool.forEach(tasks, [&](int task) {
            Rng rng(round, uint32_t(task), 0);
            uint64_t found = 0;
            RTCIntersectContext ctx;
            rtcInitIntersectContext(&ctx);
            ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
            for (int i = 0; i < kRaysPerTask; ++i) {
                const Vec3 o = b.lo + extent * Vec3(rng.uniform(), rng.uniform(), rng.uniform());
                const Vec3 d = sampleUniformSphere(next2(rng));
                RTCRayHit rh;
                rh.ray.org_x = o.x;
                rh.ray.org_y = o.y;
                rh.ray.org_z = o.z;
                rh.ray.dir_x = d.x;
                rh.ray.dir_y = d.y;
                rh.ray.dir_z = d.z;
                rh.ray.tnear = 0;
                rh.ray.tfar = kInfinity;
                rh.ray.time = 0;
                rh.ray.mask = 0xFFFFFFFFu;
                rh.ray.id = 0;
                rh.ray.flags = 0;
                rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
                rtcIntersect1(scene, &ctx, &rh);
                found += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
            hits.fetch_add(found, std::memory_order_relaxed);
        });
        rays += uint64_t(tasks) * kRaysPerTask;
    }
    g_embree = {double(rays), secondsSince(start)};
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["hit fraction"] = double(hits.load()) / double(rays);
    state.counters["threads"] = pool.threads();
}
BENCHMARK(BM_EmbreeIncoherent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Rays like the renderer's own: one camera ray per pixel, and from every
// hit a cosine-distributed bounce ray and a shadow ray towards a light
// sample. Recorded once; only Embree's time is measured on them.
struct RayMix {
    std::vector<Ray> intersect;
    std::vector<Ray> occlude;
};

const RayMix &rendererLikeRays()
{
    static const RayMix mix = [] {
        RayMix m;
        const World &world = renderer().world();
        CameraModel camera;
        camera.set(fixtures::productScene().camera, kWidth, kHeight);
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
    }();
    return mix;
}

void BM_EmbreeRendererLikeRays(benchmark::State &state)
{
    const RayMix &mix = rendererLikeRays();
    RTCScene scene = renderer().world().accel().scene();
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
                const bool occlusion = i >= mix.intersect.size();
                const Ray &r = occlusion ? mix.occlude[i - mix.intersect.size()] : mix.intersect[i];
                RTCRayHit rh;
                rh.ray.org_x = r.origin.x;
                rh.ray.org_y = r.origin.y;
                rh.ray.org_z = r.origin.z;
                rh.ray.dir_x = r.direction.x;
                rh.ray.dir_y = r.direction.y;
                rh.ray.dir_z = r.direction.z;
                rh.ray.tnear = 0;
                rh.ray.tfar = kInfinity;
                rh.ray.time = 0;
                rh.ray.mask = 0xFFFFFFFFu;
                rh.ray.id = 0;
                rh.ray.flags = 0;
                if (occlusion) {
                    rtcOccluded1(scene, &ctx, &rh.ray);
                } else {
                    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
                    rtcIntersect1(scene, &ctx, &rh);
                }
                benchmark::DoNotOptimize(rh);
            }
        });
        rays += all;
    }
    g_embreeMix = {double(rays), secondsSince(start)};
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["shadow share"] = double(mix.occlude.size()) / double(all);
}
BENCHMARK(BM_EmbreeRendererLikeRays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double traced = g_renderer.perSecond(), random = g_embree.perSecond(), mix = g_embreeMix.perSecond();
    std::printf("triangles %zu, %dx%d, %d threads\n", renderer().world().triangleCount(), kWidth, kHeight,
                WorkerPool::hardwareThreads());
    std::printf("renderer (camera+bounce+shadow)      %8.2f Mrays/s\n", traced / 1e6);
    std::printf("embree rtcIntersect1, random rays    %8.2f Mrays/s  ratio %.2f (goal >= 0.5)\n", random / 1e6,
                random > 0 ? traced / random : 0.0);
    std::printf("embree alone, renderer-like rays     %8.2f Mrays/s  ratio %.2f\n", mix / 1e6,
                mix > 0 ? traced / mix : 0.0);
    return 0;
}
