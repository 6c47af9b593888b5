/*
 * Runs index loops on a task arena of fixed size, each task switching its thread's floating-point
 * mode while it runs.
 */
#include "vyrrender/pt/ptparallel.h"

#include <thread>

#include <pmmintrin.h>
#include <xmmintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace vyr::pt {

namespace {

// Sets flush-to-zero and denormals-are-zero for its lifetime.
class FlushDenormals {
public:
    // 0x8040 joins the flush-to-zero bit 0x8000 and the denormals-are-zero bit 0x0040; the other
    // control bits stay as they were.
    FlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
};

}  // namespace

struct WorkerPool::Arena {
    explicit Arena(int threads) : arena(threads) {}
    tbb::task_arena arena;
};

int WorkerPool::hardwareThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

// m_threads is declared before m_arena, so it is resolved by the time it sizes the arena.
WorkerPool::WorkerPool(int threads)
    : m_threads(threads > 0 ? threads : hardwareThreads()), m_arena(std::make_unique<Arena>(m_threads))
{
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::forEach(int count, const std::function<void(int)> &body)
{
    if (count <= 0)
        return;
    m_arena->arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, 1),
            [&](const tbb::blocked_range<int> &r) {
                // The control register belongs to the thread, so each task sets it, not the caller
                // of forEach.
                FlushDenormals ftz;
                for (int i = r.begin(); i != r.end(); ++i)
                    body(i);
            },
            tbb::simple_partitioner());
    });
}

}  // namespace vyr::pt
