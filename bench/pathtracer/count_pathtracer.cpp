// Passes of the path tracer on one thread, for counting instructions under
// callgrind (wall time on a shared machine swings too much to compare small
// changes). Only the counted passes are instrumented:
//
//   valgrind --tool=callgrind --instr-atstart=no count_pathtracer grey 160 120 4
//
// ("textured" renders bench::texturedScene(), "sun" bench::sunScene(),
// "softbox" bench::softboxScene(), "file" the scene file the build writes).
//
// "render" (the default mode) renders one pass uncounted, then counts the
// next ones; "replay" records the second pass's Embree queries and counts
// Embree alone replaying them, as BM_EmbreeReplay does. Prints the rays, a
// hash of the float frame (to see that a change leaves the picture bit for
// bit the same) and its mean. "ratio" takes one pass and one replay of the
// recorded pass in turn, `passes` times, and prints the median of renderer
// rays per second over replayed rays per second: a machine whose speed
// drifts between two runs moves both sides alike.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ptbench.h"
#include "support/pt/ptfixtures.h"
#include "vyrrender/pt/ptrenderer.h"

using namespace vyr::pt;
using namespace vyr::pt::bench;

namespace {

uint64_t fnv1a(const FramePixels<float> &values)
{
    uint64_t h = 0xcbf29ce484222325ull;
    const auto *bytes = reinterpret_cast<const unsigned char *>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(float); ++i)
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

double msPerPass(std::chrono::steady_clock::time_point start, int passes)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           std::max(1, passes);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s grey|fixture|file|map|sun|spectral|coated|textured|softbox width height passes "
                     "[render|replay|ratio]\n",
                     argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), passes = std::atoi(argv[4]);
    const bool replaying = argc > 5 && std::strcmp(argv[5], "replay") == 0;

    RenderSettings settings;
    settings.interactive = false;
    settings.maxDepth = 8;
    settings.threads = 1;
    Renderer renderer(settings);
    renderer.setResolution(width, height);
    renderer.setScene(name == "fixture"    ? fixtures::productScene()
                      : name == "file"     ? productFileScene(VYR_PRODUCT_SCENE_FILE, width, height)
                      : name == "map"      ? mapScene()
                      : name == "spectral" ? measuredGoldScene(false)
                      : name == "coated"   ? measuredGoldScene(true)
                      : name == "textured" ? texturedScene()
                      : name == "sun"      ? sunScene()
                      : name == "softbox"  ? softboxScene()
                                           : greyScene());
    renderer.renderPass();

    const bool alternating = argc > 5 && std::strcmp(argv[5], "ratio") == 0;
    if (replaying || alternating) {
        std::vector<QueryLog> logs;
        renderer.setQueryLogs(&logs);
        renderer.renderPass();
        renderer.setQueryLogs(nullptr);
        size_t rays = 0;
        for (const QueryLog &log : logs)
            rays += log.entries.size();
        RTCScene scene = renderer.world().accel().scene();
        uint64_t hits = 0;
        const auto replayPass = [&] {
            for (const QueryLog &log : logs)
                hits += replay(scene, log);
        };
        if (alternating) {
            const auto wallSeconds = [] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            };
            std::vector<double> ratios, renderMs, replayMs;
            for (int p = 0; p < std::max(1, passes); ++p) {
                const InTurn t = passThenReplay(renderer, rays, wallSeconds, replayPass);
                ratios.push_back(t.ratio);
                renderMs.push_back(t.passSeconds * 1e3);
                replayMs.push_back(t.replaySeconds * 1e3);
            }
            std::printf("%d rounds: renderer / replay median %.3f; pass %.3f ms, replay %.3f ms (medians)\n",
                        passes, median(ratios), median(renderMs), median(replayMs));
            return hits == 0;
        }
        const auto start = std::chrono::steady_clock::now();
        CALLGRIND_START_INSTRUMENTATION;
        for (int p = 0; p < passes; ++p)
            replayPass();
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("replayed %d x %zu rays, %llu hits, %.3f ms a pass\n", passes, rays,
                    static_cast<unsigned long long>(hits), msPerPass(start, passes));
        return 0;
    }

    renderer.resetRayCounts();
    const auto start = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    for (int p = 0; p < passes; ++p)
        renderer.renderPass();
    CALLGRIND_STOP_INSTRUMENTATION;
    const double ms = msPerPass(start, passes);
    const RayCounts counts = renderer.rayCounts();
    FloatFrame frame;
    renderer.takeFrame(frame);
    double sum = 0;
    for (size_t i = 0; i < frame.rgba.size(); ++i)
        if (i % 4 != 3)
            sum += frame.rgba[i];
    std::printf("%d passes: camera %llu bounce %llu shadow %llu; frame hash %016llx mean %.7f; %.3f ms a pass\n", passes,
                static_cast<unsigned long long>(counts.camera), static_cast<unsigned long long>(counts.bounce),
                static_cast<unsigned long long>(counts.shadow), static_cast<unsigned long long>(fnv1a(frame.rgba)),
                sum / double(frame.rgba.size() / 4 * 3), ms);
    return 0;
}
