// The painter's parallel loops over oneTBB, ordered for the thread
// sanitizer as oneTBB orders them inside its uninstrumented library (see
// vyrtsan.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "vyrrender/core/vyrtsan.h"

namespace vyr {
namespace hdri {

// body(i) for i = first, first + step, ... < last.
template <class Body>
void parallelFor(int32_t first, int32_t last, int32_t step, const Body &body)
{
    // The loop's context is made before the loop's start is released: the
    // workers read it before they run a body, and oneTBB would make its own
    // inside the loop, after the release.
    tbb::task_group_context context;
    vyrTsan_loop(body, [&](const auto &ordered) { tbb::parallel_for(first, last, step, ordered, context); });
}

// The largest of body(range) over ranges of rows covering [0, count): each
// task keeps its own maximum, combined once all are done.
template <class Body>
float parallelMaxOverRows(int32_t count, const Body &body)
{
    constexpr int32_t kRows = 8;
    const int32_t parts = (count + kRows - 1) / kRows;
    std::vector<float> maxima(size_t(std::max(parts, 0)), 0.0f);
    parallelFor(0, parts, 1, [&](int32_t part) {
        const int32_t first = part * kRows;
        maxima[size_t(part)] = body(tbb::blocked_range<int32_t>(first, std::min(count, first + kRows)));
    });
    float largest = 0;
    for (float m : maxima)
        largest = std::max(largest, m);
    return largest;
}

} // namespace hdri
} // namespace vyr
