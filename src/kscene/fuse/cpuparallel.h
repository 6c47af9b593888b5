// The loops of the CPU back end: one parallel loop per pass over an index
// range, each in its own task-group context; nothing cancels them, and an
// exception in a body ends the loop and reaches the caller.
#pragma once

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "vyrrender/core/vyrtsan.h"

namespace vyr::fuse {

template <class Body>
void parallelRows(int first, int last, const Body &body)
{
    if (last <= first)
        return;
    tbb::task_group_context context;
    const auto rows = [&](const tbb::blocked_range<int> &range) {
        for (int i = range.begin(); i != range.end(); ++i)
            body(i);
    };
    vyrTsan_loop(rows, [&](const auto &ordered) {
        tbb::parallel_for(tbb::blocked_range<int>(first, last), ordered, tbb::auto_partitioner(), context);
    });
}

// Pixel index loops: the body gets a half-open range of indices.
template <class Body>
void parallelIndices(size_t count, const Body &body)
{
    if (count == 0)
        return;
    tbb::task_group_context context;
    const auto indices = [&](const tbb::blocked_range<size_t> &range) { body(range.begin(), range.end()); };
    vyrTsan_loop(indices, [&](const auto &ordered) {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count), ordered, tbb::auto_partitioner(), context);
    });
}

// Tiles of rows by columns, `rowGrain` rows and one column a tile at the
// least: the body gets the tile's range.
template <class Body>
void parallelTiles(int rows, int rowGrain, int cols, const Body &body)
{
    if (rows <= 0 || cols <= 0)
        return;
    tbb::task_group_context context;
    vyrTsan_loop(body, [&](const auto &ordered) {
        tbb::parallel_for(tbb::blocked_range2d<int>(0, rows, rowGrain, 0, cols, 1), ordered, tbb::auto_partitioner(),
                          context);
    });
}

} // namespace vyr::fuse
