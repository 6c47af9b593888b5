#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include "vyrrender/pt/geometry/ptworld.h"
#include "vyrrender/pt/shading/ptintegrator.h"

namespace vyr::pt::testbatch {

struct BatchRun {
    int outcomes[3] = {0, 0, 0};  // by PathIntegrator::Batched
    uint64_t batchShadowRays = 0;
    uint64_t aloneShadowRays = 0;  // of the paths the batches took
};

// Steps the paths in batches of `group` (the last lanes repeat a path) and
// each one alone: a batched path equals its lone step bit for bit, and one
// the batch leaves out is untouched. The distance along the path feeds only
// texture footprints, so the batches keep it only where textures read it.
// batch(paths, index, n, count, out) steps a batch as PathIntegrator::
// stepBatch() of some kind or stepGround() does.
template <class Batch>
BatchRun stepInBatchesAndAlone(const PathIntegrator &integrator, const Batch &batch,
                               const std::vector<PathState> &paths, const std::vector<Hit> &hits,
                               const std::vector<PathSampler> &samplers, int group, bool distanceToo)
{
    BatchRun run;
    std::vector<PathState> batched = paths;
    for (size_t first = 0; first < paths.size(); first += size_t(group)) {
        int index[diffuse::kMaxLanes];
        const int n = int(std::min<size_t>(size_t(group), paths.size() - first));
        for (int k = 0; k < n; ++k)
            index[k] = int(first) + k;
        PathIntegrator::Batched out[diffuse::kMaxLanes];
        RayCount batchCount;
        batch(batched.data(), index, n, batchCount, out);
        run.batchShadowRays += batchCount.shadow;
        for (int k = 0; k < n; ++k) {
            const size_t i = first + size_t(k);
            SCOPED_TRACE(testing::Message() << "path " << i);
            PathState alone = paths[i];
            PathSampler sampler = samplers[i];
            RayCount aloneCount;
            const bool continues = integrator.step(alone, hits[i], sampler, aloneCount);
            ++run.outcomes[int(out[k])];
            if (out[k] == PathIntegrator::Batched::Unbatched) {
                EXPECT_EQ(std::memcmp(&batched[i], &paths[i], sizeof(PathState)), 0) << "left untouched";
                continue;
            }
            run.aloneShadowRays += aloneCount.shadow;
            EXPECT_EQ(continues, out[k] == PathIntegrator::Batched::Continues);
            const PathState &b = batched[i];
            EXPECT_EQ(std::memcmp(&b.result, &alone.result, sizeof(PathResult)), 0);
            if (continues) {
                EXPECT_EQ(std::memcmp(&b.ray, &alone.ray, sizeof(Ray)), 0);
                EXPECT_EQ(std::memcmp(&b.beta, &alone.beta, sizeof(Vec3)), 0);
                EXPECT_EQ(b.lastPdf, alone.lastPdf);
                EXPECT_EQ(b.depth, alone.depth);
                EXPECT_EQ(b.lastDelta, alone.lastDelta);
                if (distanceToo) {
                    EXPECT_EQ(b.distance, alone.distance);
                }
            }
        }
    }
    return run;
}

// Each width of lanes this processor runs (4, 8, up to
// PathIntegrator::batchLanes()), with a batch short of it and one of half
// of it less one (a batch of 15 in 16 lanes and one of 7).
inline std::vector<std::pair<int, int>> widthsAndGroups()
{
    std::vector<std::pair<int, int>> out;
    for (int lanes = 4; lanes <= PathIntegrator::batchLanes(); lanes *= 2)
        for (const int group : {lanes / 2 - 1, lanes - 1})
            out.emplace_back(lanes, group);
    return out;
}

// In `lanes` lanes (one of widthsAndGroups()).
inline BatchRun stepInBatchesAndAlone(const PathIntegrator &integrator, World::PlainKind kind,
                                      const std::vector<PathState> &paths, const std::vector<Hit> &hits,
                                      const std::vector<PathSampler> &samplers, int lanes, int group,
                                      bool distanceToo)
{
    const auto batch = [&](PathState *batched, const int *index, int n, RayCount &count,
                           PathIntegrator::Batched *out) {
        integrator.stepBatch(kind, batched, hits.data(), samplers.data(), index, n, count, out, lanes);
    };
    return stepInBatchesAndAlone(integrator, batch, paths, hits, samplers, group, distanceToo);
}

} // namespace vyr::pt::testbatch
