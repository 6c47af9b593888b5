// Renders the 100,000-triangle product fixture at 640x480 on all cores and
// compares the rays per second the renderer casts (camera, bounce and
// shadow rays) with rtcIntersect1 on random incoherent rays in the same BVH
// on the same number of threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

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
Rate g_renderer, g_embree;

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

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("triangles %zu, %dx%d\n", renderer().world().triangleCount(), kWidth, kHeight);
    std::printf("renderer %.2f Mrays/s, embree rtcIntersect1 incoherent %.2f Mrays/s",
                g_renderer.perSecond() / 1e6, g_embree.perSecond() / 1e6);
    if (g_embree.perSecond() > 0)
        std::printf(", ratio %.2f (goal >= 0.5)", g_renderer.perSecond() / g_embree.perSecond());
    std::printf("\n");
    return 0;
}
