// The worker threads of the renderer: a fixed-size oneTBB arena.
#pragma once

#include <functional>
#include <memory>

namespace vyr::pt {

class WorkerPool {
public:
    // threads <= 0: one per hardware thread.
    explicit WorkerPool(int threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threads() const { return m_threads; }
    // body(i) for every i in [0, count), one index per task, with denormals
    // flushed to zero (as Embree recommends); returns when all are done.
    void forEach(int count, const std::function<void(int)> &body);

    static int hardwareThreads();

private:
    struct Arena;
    int m_threads;
    std::unique_ptr<Arena> m_arena;
};

}  // namespace vyr::pt
