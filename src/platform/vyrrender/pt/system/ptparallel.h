// The worker threads of the renderer: a fixed set of std::threads that take
// the indices of one job at a time; the calling thread works along.
#pragma once

#include <functional>
#include <memory>

namespace vyr::pt {

class WorkerPool {
public:
    // threads <= 0: one per hardware thread (the caller counts as one).
    explicit WorkerPool(int threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threads() const { return m_threads; }
    // body(i) for every i in [0, count), in any order and on any worker, with
    // denormals flushed to zero (as Embree recommends); returns when all are
    // done. Jobs from several threads run one after the other.
    void forEach(int count, const std::function<void(int)> &body);

    static int hardwareThreads();

private:
    struct Shared;
    int m_threads;
    std::unique_ptr<Shared> m_shared;
};

}  // namespace vyr::pt
