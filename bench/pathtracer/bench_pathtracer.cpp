// The path tracer on the 100,000-triangle product scene at 640x480 on all
// cores: how fast it casts rays beside Embree alone, and how fast its
// picture converges.
//
// Cases: "grey" is the product scene built by code with every surface grey
// diffuse 0.5 under a uniform environment of radiance 1 (the scene other
// renderers are compared on); "fixture" the same scene as built by code
// (pt::fixtures: a sky map, a sun, lacquer and a glossy ground); "file" the
// scene file the build writes (make_product.py), read through the scene
// parser and turned into the tracer's scene as the application does; "map"
// a glossy gold knot and a glass ball on a diffuse ground lit by a sky map
// with a small bright sun alone (bench::mapScene()); "textured" the grey
// scene with a placed image and a bump map on every material
// (bench::texturedScene(); BM_RendererPass only); "softbox" the product
// scene's lacquered knot and a glass ball on a diffuse ground under a small
// bright square emitter (bench::softboxScene(); BM_Convergence only);
// "grey-fine" the grey scene with its knot four times as finely
// tessellated (bench::fineGreyScene(); BM_Convergence only), its
// instances' figures over the pixels wholly on them in the grey scene too,
// so that its knot's mean and the grey knot's compare pixel for pixel.
//
// BM_RendererPass: time per pass and rays per second (camera, bounce and
// shadow rays), in wall and in CPU time. BM_EmbreeIncoherent: Embree's
// rtcIntersect1 on random incoherent rays. BM_EmbreeReplay: Embree alone on
// the rays of one of the renderer's passes, recorded (every bounce and
// shadow ray) and replayed per tile in the renderer's order and batching
// (camera rays as the same packets) on as many threads.
// BM_RendererOverReplay: the two in turn, pass by pass, and the median of
// their ratio in CPU time. BM_Convergence: the
// relative RMSE over the pixels on geometry of 64 and 256 passes against a
// reference of 4096 passes (another seed) at 320x180, and the time to 5 %
// and 2 % of it; the reference is rendered once and kept in the build
// directory (VYR_BENCH_REFERENCE_DIR), VYR_BENCH_REFERENCE_PASSES sets
// another count. Beside them, per instance (the product scene's ground is
// 0, its knot 1), the reference's mean and the relative RMSE on the pixels
// wholly on it, the passes' CPU time, and the error at each checkpoint by
// CPU time so far: two builds compare at equal CPU time by interpolating
// one's curve at the other's time (the quasi-random passes converge faster
// than 1 / sqrt(time), so scaling by the time per pass would not do).
// VYR_BENCH_SEEDS=n renders the passes with seeds 0 to n-1 and reports the
// means of their errors and times (one seed's error may sit well off the
// mean), and each instance's error at every checkpoint too.
// BM_TexturedOverGrey: a textured pass and a grey pass in turn, and the
// median of their ratio in wall time.
// BM_EnvironmentEdit: an environment edit against a whole rebuild.
// BM_EnvironmentBuild: the sampling tables of a 1024 x 512 painted sky with
// a sun as large as the demo's (about 4 % of the texels hot) on this thread
// alone (0) and on a pool of VYR_BENCH_THREADS (1).
// BM_FrameTake: the render thread's take of a 1920 x 1080 picture on all
// workers between passes, as floats (0) or as the view's half floats (1).
// BM_PassesUnderLoad/case/n: the wall time of 64 passes (each taken as the
// view's 8-bit frame) alone, then beside n busy-looping threads pinned one
// each to the last n CPUs the process may run on, in turn; the median of
// loaded over quiet, the share of those CPUs' time the loops took while the
// passes ran and the bound 1 / (1 - share) that a renderer which loses no
// more than that time stays within, and the tiles the passes took traced
// ahead (in all and over 64 passes quiet and loaded; and those the render
// thread traced while it waited for a worker). Beside them, from the
// kernel's figures for the renderer's threads over 64 passes: their CPU
// time loaded over quiet, the time they slept and how often (the render
// thread's apart), and the share of the CPUs' time nobody here took. On a
// shared machine other programs take a share of the same CPUs, more in one
// stretch than in the other ("others quiet", "others loaded"): the bound
// that leaves it out too, (1 - others quiet) / (1 - share - others
// loaded), is the one to compare a noisy run with; on an idle machine it is
// the bound. Beside them, in each round, Embree alone replays the case's
// recorded pass 64 times quiet and beside the same loops: its CPU time
// loaded over quiet is what sharing a CPU costs the same rays on this
// machine without the renderer ("replay cpu loaded/quiet"), and "over bound
// / replay cpu" the renderer's figure with that rise taken out. Run it
// pinned, e.g. taskset -c 0-5 with VYR_BENCH_THREADS=6.
// VYR_BENCH_THREADS sets the threads of the renderer and the replay (default:
// one per hardware thread).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <ctime>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ptbench.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/lighting/ptenvironment.h"
#include "vyrrender/pt/system/ptparallel.h"
#include "vyrrender/pt/ptrenderer.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scenefile/vyrsceneparser.h"
#include "vyrrender/render/vyrscenetopt.h"

using namespace vyr::pt;
using namespace vyr::pt::bench;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Convergence is measured smaller: its reference of thousands of passes
// takes minutes, not hours.
constexpr int kConvergenceWidth = 320, kConvergenceHeight = 180;
constexpr int kRaysPerTask = 4096;
constexpr int kRandomRays = 1 << 20;
constexpr int kDepth = 8;
constexpr int kPassCounts[] = {64, 256};

// Summed over every run of a benchmark (--benchmark_repetitions), so that
// runs interleaved with the others' (--benchmark_enable_random_interleaving)
// pool into one rate.
// CPU seconds beside the wall's: on a loaded machine the wall clock counts
// other programs' time too.
struct Rate {
    double rays = 0, seconds = 0, cpuSeconds = 0;
    double perSecond() const { return seconds > 0 ? rays / seconds : 0; }
    double perCpuSecond() const { return cpuSeconds > 0 ? rays / cpuSeconds : 0; }
    void add(double r, double s, double cpu)
    {
        rays += r;
        seconds += s;
        cpuSeconds += cpu;
    }
};

struct Convergence {
    int referencePasses = 0;
    double rmse[2] = {0, 0};     // at kPassCounts, over the pixels on geometry
    double rmseAll[2] = {0, 0};  // over all pixels
    double secondsPerPass = 0, cpuSecondsPerPass = 0;
    // Seconds to the error of kErrorGoals; extrapolated from the last pass
    // (error ~ 1 / sqrt(passes)) where it was not reached.
    double secondsTo[2] = {0, 0};
    bool extrapolated[2] = {false, false};
    // The reference's mean, and the relative RMSE at kPassCounts, on the
    // pixels wholly on each instance, by instance (-1: none such).
    std::vector<double> referenceMean, instanceRmse[2];
    // The mean on each instance's pixels at the last checkpoint (against
    // the reference's: a bias).
    std::vector<double> instanceMean;
    // At each checkpoint: passes, CPU seconds so far, relative RMSE on
    // geometry (another build's error at equal CPU time interpolates here),
    // and with several seeds, each instance's relative RMSE.
    std::vector<std::array<double, 3>> curve;
    std::vector<std::vector<double>> instanceCurve;
    int seeds = 1;
};
constexpr double kErrorGoals[] = {0.05, 0.02};

struct Case {
    Case(const char *caseName) : name(caseName) {}
    const char *name;
    SceneDesc scene;
    std::unique_ptr<Renderer> renderer;
    std::vector<Ray> random;
    std::vector<QueryLog> recorded;  // one pass, per tile
    size_t recordedRays = 0;
    Rate traced, embree, replay;
    double passes = 0, secondsPerPass = 0;
    double alternating = 0;  // median renderer / replay of passes and replays in turn
    Convergence convergence;
};

SceneDesc sceneFile() { return productFileScene(VYR_PRODUCT_SCENE_FILE, kWidth, kHeight); }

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

int benchThreads()
{
    const char *v = std::getenv("VYR_BENCH_THREADS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : WorkerPool::hardwareThreads();
}

RenderSettings stillSettings(uint32_t seed = 0)
{
    RenderSettings s;
    s.threads = benchThreads();
    s.interactive = false;
    s.maxDepth = kDepth;
    s.seed = seed;
    return s;
}

Case g_cases[] = {{"grey"},     {"fixture"}, {"file"},    {"map"},       {"textured"},
                  {"spectral"}, {"coated"},  {"softbox"}, {"grey-fine"}};
constexpr int kFineGrey = 8;


// Made on first use, so that a filtered run builds only what it measures.
Case &scenario(int index)
{
    Case &c = g_cases[index];
    if (!c.renderer) {
        c.scene = index == 0   ? greyScene()
                  : index == 1 ? fixtures::productScene()
                  : index == 2 ? sceneFile()
                  : index == 3 ? mapScene()
                  : index == 4 ? texturedScene()
                  : index == 7 ? softboxScene()
                  : index == kFineGrey ? fineGreyScene()
                               : measuredGoldScene(index == 6);
        c.renderer = std::make_unique<Renderer>(stillSettings());
        c.renderer->setResolution(kWidth, kHeight);
        c.renderer->setScene(c.scene);
        c.random = randomRays(c.renderer->world().accel().bounds());
        // The second pass: the first of a still render is not typical of
        // the sample sequence.
        c.renderer->renderPass();
        c.renderer->setQueryLogs(&c.recorded);
        c.renderer->renderPass();
        c.renderer->setQueryLogs(nullptr);
        for (const QueryLog &log : c.recorded)
            c.recordedRays += log.entries.size();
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

// CPU time of all the process's threads.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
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
    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
        r.renderPass();
    const double seconds = secondsSince(start), cpu = processCpuSeconds() - cpuStart;
    const RayCounts counts = r.rayCounts();
    c.traced.add(double(counts.total()), seconds, cpu);
    c.passes += double(state.iterations());
    c.secondsPerPass = c.traced.seconds / c.passes;
    state.counters["rays/s"] = benchmark::Counter(double(counts.total()), benchmark::Counter::kIsRate);
    state.counters["camera"] = double(counts.camera) / double(state.iterations());
    state.counters["bounce"] = double(counts.bounce) / double(state.iterations());
    state.counters["shadow"] = double(counts.shadow) / double(state.iterations());
    state.counters["threads"] = r.settings().threads;
}

// Random origins in the scene's bounds and uniform directions.
void BM_EmbreeIncoherent(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    RTCScene scene = c.renderer->world().accel().scene();
    WorkerPool pool(benchThreads());  // as many threads as the renderer's
    const int tasks = kRandomRays / kRaysPerTask;
    std::atomic<uint64_t> hits{0};
    uint64_t rays = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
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
    c.embree.add(double(rays), secondsSince(start), processCpuSeconds() - cpuStart);
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["hit fraction"] = double(hits.load()) / double(rays);
    state.counters["threads"] = pool.threads();
}

// Replays of a case's recorded pass, its tiles spread over as many threads
// as the renderer's, as the renderer's were.
class Replayer {
public:
    explicit Replayer(const Case &c) : m_case(c), m_scene(c.renderer->world().accel().scene()), m_pool(benchThreads()) {}
    void pass()
    {
        m_pool.forEach(int(m_case.recorded.size()), [&](int tile) {
            m_hits.fetch_add(replay(m_scene, m_case.recorded[size_t(tile)]), std::memory_order_relaxed);
        });
    }
    uint64_t hits() const { return m_hits.load(); }

private:
    const Case &m_case;
    RTCScene m_scene;
    WorkerPool m_pool;
    std::atomic<uint64_t> m_hits{0};
};

// The renderer's own rays of one pass, tile by tile as it cast them.
void BM_EmbreeReplay(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    Replayer replayer(c);
    uint64_t rays = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        replayer.pass();
        rays += c.recordedRays;
    }
    c.replay.add(double(rays), secondsSince(start), processCpuSeconds() - cpuStart);
    state.counters["rays/s"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
    state.counters["rays/pass"] = double(c.recordedRays);
    state.counters["hit fraction"] = rays > 0 ? double(replayer.hits()) / double(rays) : 0.0;
}

// A pass and a replay of the recorded pass in turn, each in CPU time: the
// two runs above measure apart, and a machine whose speed drifts between
// them moves their ratio by several hundredths. The median over the pairs.
void BM_RendererOverReplay(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    Replayer replayer(c);
    std::vector<double> ratios;
    for (auto _ : state) {
        const InTurn t = passThenReplay(*c.renderer, c.recordedRays, processCpuSeconds, [&] { replayer.pass(); });
        if (t.ratio > 0)
            ratios.push_back(t.ratio);
    }
    benchmark::DoNotOptimize(replayer.hits());
    if (ratios.empty())
        return;
    c.alternating = median(ratios);
    state.counters["renderer/replay"] = c.alternating;
    state.counters["lowest"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["pairs"] = double(ratios.size());
}

// A pass of the textured scene and one of the grey scene in turn, in wall
// time: a loaded machine whose speed drifts moves both of a pair alike. The
// median of textured over grey per pair.
void BM_TexturedOverGrey(benchmark::State &state)
{
    Case &grey = scenario(0), &textured = scenario(4);
    std::vector<double> ratios, greyMs, texturedMs;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        textured.renderer->renderPass();
        const double t = secondsSince(start);
        start = std::chrono::steady_clock::now();
        grey.renderer->renderPass();
        const double g = secondsSince(start);
        texturedMs.push_back(t * 1e3);
        greyMs.push_back(g * 1e3);
        if (g > 0)
            ratios.push_back(t / g);
    }
    if (ratios.empty())
        return;
    state.counters["textured/grey"] = median(ratios);
    state.counters["grey ms"] = median(greyMs);
    state.counters["textured ms"] = median(texturedMs);
    state.counters["pairs"] = double(ratios.size());
}

// Root-mean-square difference of the colour channels over the reference's
// mean; with onGeometry, of the pixels where the reference met a surface
// only (the background has no error to speak of).
double relativeRmse(const FloatFrame &a, const FloatFrame &reference, bool onGeometry)
{
    double sum = 0, mean = 0;
    size_t n = 0;
    for (size_t px = 0; px + 3 < reference.rgba.size(); px += 4) {
        if (onGeometry && !(reference.rgba[px + 3] > 0.5f))
            continue;
        for (size_t i = px; i < px + 3; ++i) {
            const double d = double(a.rgba[i]) - reference.rgba[i];
            sum += d * d;
            mean += reference.rgba[i];
            ++n;
        }
    }
    return n > 0 && mean > 0 ? std::sqrt(sum / double(n)) / (mean / double(n)) : 0.0;
}

int convergenceSeeds()
{
    const char *v = std::getenv("VYR_BENCH_SEEDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 1;
}

int referencePasses()
{
    const char *v = std::getenv("VYR_BENCH_REFERENCE_PASSES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 4096;
}

FloatFrame render(const SceneDesc &scene, uint32_t seed, int passes)
{
    Renderer r(stillSettings(seed));
    r.setResolution(kConvergenceWidth, kConvergenceHeight);
    r.setScene(scene);
    for (int i = 0; i < passes; ++i)
        r.renderPass();
    FloatFrame f;
    r.takeFrame(f);
    return f;
}

// Changing a scene's definition must change this, or a kept reference of
// the old one would be compared with the new.
constexpr int kReferenceVersion = 1;
constexpr char kReferenceMagic[8] = {'V', 'Y', 'R', 'P', 'T', 'B', 'R', '1'};

std::string referencePath(const Case &c, int passes)
{
    const char *dir = std::getenv("VYR_BENCH_REFERENCE_DIR");
    return std::string(dir && *dir ? dir : VYR_BENCH_REFERENCE_DIR) + "/pt-reference-" + c.name + "-" +
           std::to_string(kConvergenceWidth) + "x" + std::to_string(kConvergenceHeight) + "-" + std::to_string(passes) + "-v" +
           std::to_string(kReferenceVersion) + ".bin";
}

bool readReference(const std::string &path, FloatFrame &f)
{
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    char magic[8];
    int32_t size[2];
    const size_t count = size_t(kConvergenceWidth) * kConvergenceHeight * 4;
    f.width = kConvergenceWidth;
    f.height = kConvergenceHeight;
    f.rgba.resize(count);
    const bool ok = std::fread(magic, 1, 8, in) == 8 && std::memcmp(magic, kReferenceMagic, 8) == 0 &&
                    std::fread(size, sizeof size, 1, in) == 1 && size[0] == kConvergenceWidth && size[1] == kConvergenceHeight &&
                    std::fread(f.rgba.data(), sizeof(float), count, in) == count;
    std::fclose(in);
    return ok;
}

// Through a temporary file: an interrupted run leaves no half reference.
void writeReference(const std::string &path, const FloatFrame &f)
{
    const std::string temp = path + ".tmp";
    std::FILE *out = std::fopen(temp.c_str(), "wb");
    if (!out)
        return;
    const int32_t size[2] = {kConvergenceWidth, kConvergenceHeight};
    const bool ok = std::fwrite(kReferenceMagic, 1, 8, out) == 8 && std::fwrite(size, sizeof size, 1, out) == 1 &&
                    std::fwrite(f.rgba.data(), sizeof(float), f.rgba.size(), out) == f.rgba.size();
    if (std::fclose(out) == 0 && ok)
        std::rename(temp.c_str(), path.c_str());
    else
        std::remove(temp.c_str());
}

FloatFrame reference(const Case &c, int passes)
{
    const std::string path = referencePath(c, passes);
    FloatFrame f;
    if (readReference(path, f))
        return f;
    std::fprintf(stderr, "rendering the %d-pass reference of \"%s\" into %s\n", passes, c.name, path.c_str());
    f = render(c.scene, 0x5eed, passes);
    writeReference(path, f);
    return f;
}

// Per pixel, the instance that its centre and four corners all meet, or -1
// where they meet more than one or none: the scene's parts one by one, so
// that a bias or noise on one is not hidden by the others.
std::vector<int> pixelInstances(const Case &c)
{
    CameraModel camera;
    camera.set(c.scene.camera, kConvergenceWidth, kConvergenceHeight);
    const Accel &accel = c.renderer->world().accel();
    std::vector<int> out(size_t(kConvergenceWidth) * kConvergenceHeight, -1);
    for (int y = 0; y < kConvergenceHeight; ++y)
        for (int x = 0; x < kConvergenceWidth; ++x) {
            const float at[5][2] = {{0.5f, 0.5f}, {0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}};
            int instance = -2;
            for (const auto &o : at) {
                const Hit hit = accel.intersect(camera.generate(float(x) + o[0], float(y) + o[1], {0.5f, 0.5f}));
                const int met = hit.valid() ? int(hit.instance) : -1;
                instance = instance == -2 || instance == met ? met : -1;
            }
            out[size_t(y) * kConvergenceWidth + size_t(x)] = instance;
        }
    return out;
}

// The mean of f's colour channels on each instance's pixels, and with a
// reference, the relative RMSE there (-1 where an instance has none).
std::vector<double> byInstance(const Case &c, const std::vector<int> &instances, const FloatFrame &f,
                               const FloatFrame *reference = nullptr)
{
    const size_t count = c.scene.instances.size();
    std::vector<double> sum(count, 0.0), mean(count, 0.0), n(count, 0.0);
    for (size_t px = 0; px < instances.size(); ++px) {
        const int i = instances[px];
        if (i < 0 || size_t(i) >= count)
            continue;
        for (size_t ch = px * 4; ch < px * 4 + 3; ++ch) {
            const double d = reference ? double(f.rgba[ch]) - reference->rgba[ch] : 0.0;
            sum[size_t(i)] += reference ? d * d : double(f.rgba[ch]);
            mean[size_t(i)] += reference ? reference->rgba[ch] : 0.0;
            n[size_t(i)] += 1;
        }
    }
    for (size_t i = 0; i < count; ++i)
        sum[i] = !(n[i] > 0) ? -1.0
                 : reference ? (mean[i] > 0 ? std::sqrt(sum[i] / n[i]) / (mean[i] / n[i]) : -1.0)
                             : sum[i] / n[i];
    return sum;
}

void BM_Convergence(benchmark::State &state)
{
    Case *found = scenario(state);
    if (!found)
        return;
    Case &c = *found;
    Convergence &conv = c.convergence;
    conv.referencePasses = referencePasses();
    const FloatFrame ref = reference(c, conv.referencePasses);
    std::vector<int> instances = pixelInstances(c);
    if (&c == &g_cases[kFineGrey]) {
        const std::vector<int> coarse = pixelInstances(scenario(0));
        for (size_t i = 0; i < instances.size(); ++i)
            if (coarse[i] != instances[i])
                instances[i] = -1;
    }
    conv.referenceMean = byInstance(c, instances, ref);
    conv.seeds = convergenceSeeds();
    for (auto _ : state) {
        // The sums over the seeds, divided by their count after the last.
        Convergence sum;
        sum.instanceRmse[0] = sum.instanceRmse[1] = sum.instanceMean =
            std::vector<double>(conv.referenceMean.size(), 0.0);
        for (int seed = 0; seed < conv.seeds; ++seed) {
            // The error at passes about sqrt(2) apart, timing the passes alone.
            Renderer r(stillSettings(uint32_t(seed)));
            r.setResolution(kConvergenceWidth, kConvergenceHeight);
            r.setScene(c.scene);
            const int last = kPassCounts[1];
            double seconds = 0, cpuSeconds = 0, lastError = 0, previousError = 0, previousSeconds = 0;
            bool reached[2] = {false, false};
            FloatFrame f;
            int checkpoint = 1;
            size_t point = 0;
            for (int pass = 1; pass <= last; ++pass) {
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = processCpuSeconds();
                r.renderPass();
                seconds += secondsSince(start);
                cpuSeconds += processCpuSeconds() - cpuStart;
                if (pass != checkpoint && pass != kPassCounts[0] && pass != last)
                    continue;
                checkpoint = std::max(checkpoint + 1, int(std::lround(checkpoint * 1.41421356)));
                r.takeFrame(f);
                const double error = relativeRmse(f, ref, true);
                if (point == sum.curve.size()) {
                    sum.curve.push_back({double(pass), 0.0, 0.0});
                    sum.instanceCurve.emplace_back(conv.referenceMean.size(), 0.0);
                }
                sum.curve[point][1] += cpuSeconds;
                sum.curve[point][2] += error;
                const bool counted = pass == kPassCounts[0] || pass == kPassCounts[1];
                const std::vector<double> byInst =
                    conv.seeds > 1 || counted ? byInstance(c, instances, f, &ref) : std::vector<double>();
                if (conv.seeds > 1)
                    for (size_t i = 0; i < byInst.size(); ++i)
                        sum.instanceCurve[point][i] += byInst[i];
                ++point;
                for (int k = 0; k < 2; ++k)
                    if (pass == kPassCounts[k]) {
                        sum.rmse[k] += error;
                        sum.rmseAll[k] += relativeRmse(f, ref, false);
                        for (size_t i = 0; i < byInst.size(); ++i)
                            sum.instanceRmse[k][i] += byInst[i];
                    }
                if (pass == last) {
                    const std::vector<double> means = byInstance(c, instances, f);
                    for (size_t i = 0; i < means.size(); ++i)
                        sum.instanceMean[i] += means[i];
                }
                // Between checkpoints the time to a goal is interpolated with
                // the error's logarithm.
                for (int k = 0; k < 2; ++k)
                    if (!reached[k] && error <= kErrorGoals[k]) {
                        reached[k] = true;
                        double t = seconds;
                        if (previousError > kErrorGoals[k] && error < previousError) {
                            const double a = std::log(previousError / kErrorGoals[k]) / std::log(previousError / error);
                            t = previousSeconds + a * (seconds - previousSeconds);
                        }
                        sum.secondsTo[k] += t;
                    }
                previousError = error;
                previousSeconds = seconds;
                lastError = error;
            }
            sum.secondsPerPass += seconds / last;
            sum.cpuSecondsPerPass += cpuSeconds / last;
            for (int k = 0; k < 2; ++k)
                if (!reached[k]) {
                    const double ratio = lastError / kErrorGoals[k];
                    sum.secondsTo[k] += seconds * ratio * ratio;
                    sum.extrapolated[k] = true;
                }
        }
        const double n = conv.seeds;
        for (int k = 0; k < 2; ++k) {
            conv.rmse[k] = sum.rmse[k] / n;
            conv.rmseAll[k] = sum.rmseAll[k] / n;
            conv.secondsTo[k] = sum.secondsTo[k] / n;
            conv.extrapolated[k] = sum.extrapolated[k];
            conv.instanceRmse[k] = sum.instanceRmse[k];
            for (double &e : conv.instanceRmse[k])
                e /= n;
        }
        conv.instanceMean = sum.instanceMean;
        for (double &m : conv.instanceMean)
            m /= n;
        conv.secondsPerPass = sum.secondsPerPass / n;
        conv.cpuSecondsPerPass = sum.cpuSecondsPerPass / n;
        conv.curve = sum.curve;
        for (auto &point : conv.curve) {
            point[1] /= n;
            point[2] /= n;
        }
        conv.instanceCurve = sum.instanceCurve;
        for (auto &point : conv.instanceCurve)
            for (double &e : point)
                e /= n;
    }
    state.counters["rmse 64"] = conv.rmse[0];
    state.counters["rmse 256"] = conv.rmse[1];
    state.counters["s/pass"] = conv.secondsPerPass;
    state.counters["cpu s/pass"] = conv.cpuSecondsPerPass;
    state.counters["s to 5%"] = conv.secondsTo[0];
    state.counters["s to 2%"] = conv.secondsTo[1];
    state.counters["reference passes"] = conv.referencePasses;
}

// An environment edit (the map turned) against a whole rebuild of the
// product scene: the edit makes the environment's tables again and keeps
// the meshes and their BVHs. Argument 0: setScene, 1: setSurroundings.
void BM_EnvironmentEdit(benchmark::State &state)
{
    Case &c = scenario(1);
    state.SetLabel(state.range(0) == 0 ? "rebuild" : "environment only");
    Renderer &r = *c.renderer;
    Environment turned = c.scene.environment;
    for (auto _ : state) {
        turned.rotation += 10.f;
        if (state.range(0) == 0) {
            SceneDesc scene = c.scene;
            scene.environment = turned;
            r.setScene(std::move(scene));
        } else {
            r.setSurroundings(turned, c.scene.background, c.scene.ground);
        }
    }
    r.setScene(c.scene);
}

// A sky growing brighter towards the horizon, and a broad sun.
Environment paintedSky()
{
    constexpr int kW = 1024, kH = 512;
    Environment env;
    env.width = kW;
    env.height = kH;
    env.rgb.resize(size_t(kW) * kH * 3);
    const float sun[3] = {0.6f, 0.7f, -0.38f};
    for (int y = 0; y < kH; ++y) {
        const float theta = (y + 0.5f) / kH * 3.14159265f;
        for (int x = 0; x < kW; ++x) {
            const float phi = (x + 0.5f) / kW * 6.2831853f - 3.14159265f;
            const float d[3] = {std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
            const float toSun = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
            const float sky = 0.4f + 0.6f * (1.f - std::fabs(d[1]));
            const float glow = toSun > 0.9f ? 40.f * (toSun - 0.9f) * 10.f : 0.f;
            float *out = &env.rgb[(size_t(y) * kW + size_t(x)) * 3];
            out[0] = 0.5f * sky + glow;
            out[1] = 0.7f * sky + glow;
            out[2] = 1.0f * sky + 0.9f * glow;
        }
    }
    return env;
}

void BM_EnvironmentBuild(benchmark::State &state)
{
    const Environment env = paintedSky();
    std::unique_ptr<WorkerPool> pool;
    if (state.range(0) == 1)
        pool = std::make_unique<WorkerPool>(benchThreads());
    state.SetLabel(pool ? "pool" : "one thread");
    for (auto _ : state) {
        EnvironmentMap map;
        map.set(env, pool.get());
        benchmark::DoNotOptimize(map);
    }
    EnvironmentMap map;
    map.set(env, nullptr);
    state.counters["hot texels"] = map.skyLanes().hotCount;
}

void allScenes(benchmark::internal::Benchmark *b)
{
    b->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

void BM_FrameTake(benchmark::State &state)
{
    Renderer r(stillSettings(1));
    r.setResolution(1920, 1080);
    r.setScene(fixtures::cubeScene());
    const bool half = state.range(0) != 0;
    FloatFrame floats;
    HalfFrame halves;
    for (auto _ : state) {
        state.PauseTiming();
        r.renderPass();
        state.ResumeTiming();
        const bool taken = half ? r.takeFrameOnWorkers(halves) : r.takeFrameOnWorkers(floats);
        benchmark::DoNotOptimize(taken);
    }
}

// Threads that spin, each pinned to one of the last CPUs of the process's
// affinity, until stopped.
class Burners {
public:
    explicit Burners(int n)
    {
        const std::vector<int> cpus = allowedCpus();
        m_cpus = int(cpus.size());
        m_clocks.assign(size_t(std::max(0, std::min(n, m_cpus))), clockid_t{});
        for (int i = 0; i < n && i < m_cpus; ++i)
            m_threads.emplace_back([this, i, cpu = cpus[cpus.size() - 1 - size_t(i)]] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                pthread_getcpuclockid(pthread_self(), &m_clocks[size_t(i)]);
                m_spinning.fetch_add(1);
                volatile uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        spin = spin + 1;
            });
        // The load is there from the first pass on (a second at most is
        // waited for it).
        const auto start = std::chrono::steady_clock::now();
        while (m_spinning.load() < int(m_threads.size()) && secondsSince(start) < 1.0)
            std::this_thread::yield();
    }
    // The loops' CPU seconds so far, in all; 0 while one has not started.
    double seconds() const
    {
        if (m_spinning.load() < int(m_threads.size()))
            return 0;
        double sum = 0;
        for (clockid_t clock : m_clocks) {
            timespec t{};
            clock_gettime(clock, &t);
            sum += double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        }
        return sum;
    }
    void stop()
    {
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
    }
    ~Burners() { stop(); }
    int cpus() const { return m_cpus; }

    static std::vector<int> allowedCpus()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        std::vector<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                cpus.push_back(c);
        return cpus;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_spinning{0};
    std::vector<std::thread> m_threads;
    std::vector<clockid_t> m_clocks;
    int m_cpus = 0;
};

// The share of the process's CPUs' time over a stretch that other programs
// (or the host of a virtual machine) took: neither idle nor this process's.
// Idle time comes from /proc/stat in clock ticks (up to a tick a CPU lost
// to rounding at each end).
class OthersShare {
public:
    OthersShare()
        : m_cpus(Burners::allowedCpus()), m_idle(idleSeconds()), m_own(processCpuSeconds()),
          m_wall(std::chrono::steady_clock::now())
    {
    }
    double since() const
    {
        const double wall = secondsSince(m_wall) * double(std::max<size_t>(1, m_cpus.size()));
        const double idle = idleSeconds() - m_idle, own = processCpuSeconds() - m_own;
        return wall > 0 ? std::clamp(1 - (idle + own) / wall, 0.0, 1.0) : 0;
    }

private:
    double idleSeconds() const
    {
        double ticks = 0;
        if (FILE *f = std::fopen("/proc/stat", "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) {
                int cpu = -1;
                unsigned long long v[5] = {};
                if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4]) ==
                        6 &&
                    std::find(m_cpus.begin(), m_cpus.end(), cpu) != m_cpus.end())
                    ticks += double(v[3] + v[4]);  // idle, iowait
            }
            std::fclose(f);
        }
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
    std::vector<int> m_cpus;
    double m_idle, m_own;
    std::chrono::steady_clock::time_point m_wall;
};

// What the process's threads did over a stretch, from the kernel's
// per-thread figures: summed over the threads there at both ends (so the
// burners, started after the first and gone by the second, are left out)
// that were on a CPU a tenth of it at least (the idle pools of the other
// cases and Embree's threads are not).
class ThreadTimes {
public:
    ThreadTimes() : m_start(read()), m_wall(std::chrono::steady_clock::now()) {}
    struct Sums {
        double cpu = 0, waiting = 0, blocked = 0;  // seconds on a CPU, runnable, asleep
        double sleeps = 0;                         // voluntary switches
        double callerBlocked = 0, callerSleeps = 0;  // of those, the calling thread's
    };
    Sums since() const
    {
        const double wall = secondsSince(m_wall);
        Sums s;
        for (const auto &[tid, now] : read()) {
            const auto before = m_start.find(tid);
            if (before == m_start.end())
                continue;
            const double cpu = (now[0] - before->second[0]) * 1e-9, waiting = (now[1] - before->second[1]) * 1e-9;
            if (cpu < 0.1 * wall)
                continue;
            s.cpu += cpu;
            s.waiting += waiting;
            const double blocked = std::max(0.0, wall - cpu - waiting), sleeps = now[2] - before->second[2];
            s.blocked += blocked;
            s.sleeps += sleeps;
            if (tid == long(getpid())) {
                s.callerBlocked += blocked;
                s.callerSleeps += sleeps;
            }
        }
        return s;
    }

private:
    // Per thread: ns on a CPU, ns runnable, voluntary switches.
    static std::map<long, std::array<double, 3>> read()
    {
        std::map<long, std::array<double, 3>> out;
        DIR *dir = opendir("/proc/self/task");
        if (!dir)
            return out;
        while (const dirent *e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string base = std::string("/proc/self/task/") + e->d_name;
            std::array<double, 3> v{};
            bool ok = false;
            if (FILE *f = std::fopen((base + "/schedstat").c_str(), "r")) {
                ok = std::fscanf(f, "%lf %lf", &v[0], &v[1]) == 2;
                std::fclose(f);
            }
            if (FILE *f = std::fopen((base + "/status").c_str(), "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "voluntary_ctxt_switches: %lf", &v[2]) == 1)
                        break;
                std::fclose(f);
            }
            if (ok)
                out[std::atol(e->d_name)] = v;
        }
        closedir(dir);
        return out;
    }
    std::map<long, std::array<double, 3>> m_start;
    std::chrono::steady_clock::time_point m_wall;
};

void BM_PassesUnderLoad(benchmark::State &state)
{
    constexpr int kPasses = 64;
    Case &c = scenario(int(state.range(0)));
    state.SetLabel(c.name);
    const int burners = int(state.range(1));
    Renderer r(stillSettings());
    r.setResolution(kWidth, kHeight);
    r.setScene(c.scene);
    r.expectFrames(false, true);
    Frame8 frame;
    auto passes = [&] {
        r.restart();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPasses; ++i) {
            r.renderPass();
            r.takeFrame8(frame);
        }
        return secondsSince(start);
    };
    passes();  // the workers and the buffers made
    // Embree alone on the case's recorded pass, as many times, on a pool of
    // as many threads: the same scene in the caches and work shared out the
    // same way, without the renderer.
    Replayer replayer(c);
    auto replays = [&] {
        for (int i = 0; i < kPasses; ++i)
            replayer.pass();
    };
    replays();
    std::vector<double> ratios, quietMs, loadedMs, shares, cpuRatios, others[2], withOthers, overWithOthers;
    std::vector<double> blocked[2], sleeps[2], callerBlocked, callerSleeps, unused[2], ahead[2];
    std::vector<double> replayCpuRatios, overPastReplay;
    for (auto _ : state) {
        uint64_t aheadBefore = r.tilesTracedAhead();
        const ThreadTimes quietTimes;
        const OthersShare quietOthers;
        const double quiet = passes();
        others[0].push_back(quietOthers.since());
        const ThreadTimes::Sums q = quietTimes.since();
        ahead[0].push_back(double(r.tilesTracedAhead() - aheadBefore));
        Burners load(burners);
        aheadBefore = r.tilesTracedAhead();
        const ThreadTimes loadedTimes;
        const OthersShare loadedOthers;
        const double burntBefore = load.seconds();
        const double loaded = passes();
        const double burnt = load.seconds() - burntBefore;
        others[1].push_back(loadedOthers.since());
        load.stop();
        const ThreadTimes::Sums l = loadedTimes.since();
        ahead[1].push_back(double(r.tilesTracedAhead() - aheadBefore));
        const double cpus = std::max(1, load.cpus());
        quietMs.push_back(quiet * 1e3);
        loadedMs.push_back(loaded * 1e3);
        ratios.push_back(loaded / quiet);
        shares.push_back(burnt / (loaded * cpus));
        const double left = 1 - shares.back() - others[1].back();
        withOthers.push_back(left > 0 ? (1 - others[0].back()) / left : 0);
        overWithOthers.push_back(withOthers.back() > 0 ? ratios.back() / withOthers.back() : 0);
        cpuRatios.push_back(q.cpu > 0 ? l.cpu / q.cpu : 0);
        unused[0].push_back(1 - q.cpu / (cpus * quiet));
        unused[1].push_back(1 - (l.cpu + burnt) / (cpus * loaded));
        blocked[0].push_back(q.blocked * 1e3);
        blocked[1].push_back(l.blocked * 1e3);
        sleeps[0].push_back(q.sleeps);
        sleeps[1].push_back(l.sleeps);
        callerBlocked.push_back(l.callerBlocked * 1e3);
        callerSleeps.push_back(l.callerSleeps);

        // The replay's CPU time for the same work quiet and beside the same
        // loops; the renderer's threads idle meanwhile.
        r.stopWorkAhead();
        const ThreadTimes replayQuietTimes;
        replays();
        const double replayQuiet = replayQuietTimes.since().cpu;
        Burners replayLoad(burners);
        const ThreadTimes replayLoadedTimes;
        replays();
        replayLoad.stop();
        const double replayLoaded = replayLoadedTimes.since().cpu;
        if (replayQuiet > 0 && replayLoaded > 0) {
            replayCpuRatios.push_back(replayLoaded / replayQuiet);
            overPastReplay.push_back(overWithOthers.back() / replayCpuRatios.back());
        }
    }
    benchmark::DoNotOptimize(replayer.hits());
    const double share = median(shares);
    // The renderer's threads over 64 passes: CPU loaded over quiet, and the
    // time they slept (for work, a wake-up or the join) and how often.
    state.counters["cpu loaded/quiet"] = median(cpuRatios);
    // The share of the CPUs' time neither the renderer nor the loops took
    // (idle, or other programs').
    state.counters["quiet unused"] = median(unused[0]);
    state.counters["loaded unused"] = median(unused[1]);
    state.counters["quiet blocked ms"] = median(blocked[0]);
    state.counters["loaded blocked ms"] = median(blocked[1]);
    state.counters["quiet sleeps"] = median(sleeps[0]);
    state.counters["loaded sleeps"] = median(sleeps[1]);
    state.counters["loaded caller blocked ms"] = median(callerBlocked);
    state.counters["loaded caller sleeps"] = median(callerSleeps);
    state.counters["quiet ms"] = median(quietMs);
    state.counters["loaded ms"] = median(loadedMs);
    state.counters["loaded/quiet"] = median(ratios);
    state.counters["share taken"] = share;
    state.counters["bound"] = share < 1 ? 1 / (1 - share) : 0;
    // Other programs' share of the same CPUs, differing between the two
    // stretches on a shared machine; the bound that leaves it out too, and
    // loaded/quiet over that bound round by round.
    state.counters["others quiet"] = median(others[0]);
    state.counters["others loaded"] = median(others[1]);
    state.counters["bound with others"] = median(withOthers);
    state.counters["over bound with others"] = median(overWithOthers);
    state.counters["tiles ahead"] = double(r.tilesTracedAhead());
    state.counters["tiles ahead waiting"] = double(r.tilesTracedAheadWaiting());
    state.counters["quiet tiles ahead"] = median(ahead[0]);
    state.counters["loaded tiles ahead"] = median(ahead[1]);
    // The replay's CPU loaded over quiet: what sharing a CPU with the loops
    // costs the same rays on this machine, and the renderer's figure over
    // the bound with that rise taken out.
    state.counters["replay cpu loaded/quiet"] = median(replayCpuRatios);
    state.counters["over bound / replay cpu"] = median(overPastReplay);
    state.counters["threads"] = r.settings().threads;
}

BENCHMARK(BM_FrameTake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RendererPass)->Apply(allScenes)->Arg(4)->Arg(5)->Arg(6);
BENCHMARK(BM_EmbreeIncoherent)->Apply(allScenes);
BENCHMARK(BM_EmbreeReplay)->Apply(allScenes);
BENCHMARK(BM_RendererOverReplay)->Apply(allScenes);
BENCHMARK(BM_TexturedOverGrey)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);
BENCHMARK(BM_EnvironmentEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EnvironmentBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Convergence)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Arg(kFineGrey)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PassesUnderLoad)->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

void summary(const Case &c)
{
    const double traced = c.traced.perSecond(), random = c.embree.perSecond(), replayed = c.replay.perSecond();
    const Convergence &conv = c.convergence;
    if (!c.renderer || (traced <= 0 && random <= 0 && replayed <= 0 && c.alternating <= 0 && conv.referencePasses == 0))
        return;
    std::printf("%s: triangles %zu, %dx%d, %d threads\n", c.name, c.renderer->world().triangleCount(), kWidth,
                kHeight, benchThreads());
    if (traced > 0)
        std::printf("  renderer (camera+bounce+shadow)      %8.2f Mrays/s  %.2f ms/pass\n", traced / 1e6,
                    c.secondsPerPass * 1e3);
    if (random > 0)
        std::printf("  embree rtcIntersect1, random rays    %8.2f Mrays/s  renderer / this %.2f\n", random / 1e6,
                    traced / random);
    if (replayed > 0) {
        std::printf("  embree replaying the renderer's rays %8.2f Mrays/s  renderer / this %.2f (goal >= 0.75)\n",
                    replayed / 1e6, traced / replayed);
        const double tracedCpu = c.traced.perCpuSecond(), replayedCpu = c.replay.perCpuSecond();
        if (tracedCpu > 0 && replayedCpu > 0)
            std::printf("  in CPU time: renderer %.2f, replay %.2f Mrays per CPU second, renderer / replay %.2f\n",
                        tracedCpu / 1e6, replayedCpu / 1e6, tracedCpu / replayedCpu);
    }
    if (c.alternating > 0)
        std::printf("  passes and replays in turn, in CPU time: renderer / replay %.2f (median; goal >= 0.75)\n",
                    c.alternating);
    if (conv.referencePasses > 0) {
        // Error ~ passes^slope: -0.5 for independent samples.
        const double slope = std::log(conv.rmse[1] / conv.rmse[0]) / std::log(double(kPassCounts[1]) / kPassCounts[0]);
        std::printf("  %dx%d: relative RMSE on geometry against %d passes: %.2f%% at 64, %.2f%% at 256 "
                    "(slope %.2f), %.2f ms/pass, %.2f CPU ms/pass\n",
                    kConvergenceWidth, kConvergenceHeight, conv.referencePasses, conv.rmse[0] * 100, conv.rmse[1] * 100, slope,
                    conv.secondsPerPass * 1e3, conv.cpuSecondsPerPass * 1e3);
        std::printf("  on all pixels: %.2f%% at 64, %.2f%% at 256\n", conv.rmseAll[0] * 100, conv.rmseAll[1] * 100);
        for (size_t i = 0; i < conv.referenceMean.size(); ++i)
            if (conv.referenceMean[i] >= 0)
                std::printf("  instance %zu: the reference's mean %.6f, relative RMSE %.2f%% at 64, %.2f%% at 256\n", i,
                            conv.referenceMean[i], conv.instanceRmse[0][i] * 100, conv.instanceRmse[1][i] * 100);
        std::printf("  by CPU time (passes, s, RMSE on geometry):");
        for (const auto &point : conv.curve)
            std::printf(" %.0f %.3f %.3f%%;", point[0], point[1], point[2] * 100);
        std::printf("\n");
        if (conv.seeds > 1) {
            std::printf("  means over %d seeds\n", conv.seeds);
            for (size_t i = 0; i < conv.referenceMean.size(); ++i) {
                if (conv.referenceMean[i] < 0)
                    continue;
                std::printf("  instance %zu: mean %.6f at 256 (reference %.6f); by CPU time (passes, s, relative "
                            "RMSE):",
                            i, conv.instanceMean[i], conv.referenceMean[i]);
                for (size_t p = 0; p < conv.curve.size(); ++p)
                    std::printf(" %.0f %.3f %.3f%%;", conv.curve[p][0], conv.curve[p][1],
                                conv.instanceCurve[p][i] * 100);
                std::printf("\n");
            }
        }
        for (int k = 0; k < 2; ++k)
            std::printf("  time to %.0f%%: %.2f s%s\n", kErrorGoals[k] * 100, conv.secondsTo[k],
                        conv.extrapolated[k] ? " (extrapolated from 256 passes)" : "");
    }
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
