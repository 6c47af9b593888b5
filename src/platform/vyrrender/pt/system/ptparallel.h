// The worker threads of the renderer: a fixed set of std::threads that take
// the indices of one job at a time; the calling thread works along. Workers
// with no job to join run the spare work, if any, one call at a time.
// Workers run a job below the main thread or, where the thread that gives
// it is marked as waited for (ptthreadpriority.h), at that thread's level.
#pragma once

#include <functional>
#include <memory>

namespace vyr::pt {

class WorkerPool {
public:
    // threads <= 0: one per hardware thread (the caller counts as one).
    explicit WorkerPool(int threads = 0);
    // Tells the workers to stop once their calls end, and returns: they are
    // joined on a thread of their own (at exit, before the statics made
    // since), so that no end waits for a loaded machine to run them.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threads() const { return m_threads; }
    // body(i) for every i in [0, count), in any order and on any worker, with
    // denormals flushed to zero (as Embree recommends); returns when all are
    // done. Jobs from several threads run one after the other.
    void forEach(int count, const std::function<void(int)> &body);
    // The same, `spare` becoming the spare work (as setSpare()) as the job
    // starts: workers take it once the job's indices are all handed out.
    // `atStart` runs first, at the same instant for the workers: a call of
    // the spare work it ends (one that returns false because of it) leaves
    // its worker to the job rather than asleep. Null spare keeps the spare
    // work there is.
    void forEach(int count, const std::function<void(int)> &body, std::function<bool()> spare,
                 const std::function<void()> &atStart = {});

    // Work for workers that have no job: each such worker calls task()
    // again and again, one call at a time, until it returns false or other
    // spare work replaces it. It runs on after forEach() returns; a job
    // takes each worker back when its call ends. Null stops handing it out
    // (calls running go on). The caller of forEach() runs it only while
    // the job's last indices are being done on workers, a call at a time,
    // and returns once the call it is in and the job are over.
    void setSpare(std::function<bool()> task);
    // setSpare(nullptr), then returns once no call of spare work runs.
    void stopSpare();

    static int hardwareThreads();
    // Returns once the workers of every pool that has ended are gone (for a
    // count of the process's threads).
    static void waitForEndedWorkers();

private:
    struct Shared;
    void start();
    int m_threads;
    // The workers hold it too: they may outlive the pool.
    std::shared_ptr<Shared> m_shared;
};

}  // namespace vyr::pt
