#include "vyrrender/pt/system/ptparallel.h"

#include "vyrrender/pt/system/ptthreadpriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <pmmintrin.h>
#include <xmmintrin.h>

namespace vyr::pt {

namespace {

// Sleeping workers and the waiting caller look at their flags at least this
// often, so no wait depends on a single notification.
constexpr auto kPoll = std::chrono::milliseconds(100);

constexpr int kLevelsBelow = 5;
// A nice level that could not be read.
constexpr int kNoLevel = INT_MIN;

thread_local bool t_waitedFor = false;

id_t selfId() { return id_t(syscall(SYS_gettid)); }

int levelOf(id_t thread)
{
    errno = 0;
    const int level = getpriority(PRIO_PROCESS, thread);
    return level == -1 && errno != 0 ? kNoLevel : level;
}

// Linux keeps a nice level per thread; the process's id names the main
// thread's.
int belowMainLevel()
{
    const int main = levelOf(id_t(getpid()));
    return main == kNoLevel ? kNoLevel : std::min(main + kLevelsBelow, 19);
}

// The level the workers run the calling thread's jobs at.
int givenLevel() { return t_waitedFor ? levelOf(selfId()) : belowMainLevel(); }

// A worker goes down to a job's level, never up: an unprivileged thread
// cannot raise itself, and a job given from below the main thread is not
// to take the GUI's core.
void follow(int level, int &current)
{
    if (level == kNoLevel || (current != kNoLevel && level <= current))
        return;
    if (setpriority(PRIO_PROCESS, selfId(), level) == 0)
        current = level;
}

// Sets flush-to-zero and denormals-are-zero for its lifetime.
class FlushDenormals {
public:
    FlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
};

}  // namespace

struct WorkerPool::Shared {
    std::mutex jobMutex;  // one job at a time
    std::mutex mutex;
    std::condition_variable wake, done;
    // Set while a job runs; a worker joins it only then, under the mutex.
    const std::function<void(int)> *body = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};  // indices of the job done
    int inside = 0;                // workers that joined the job and are not back
    // The nice levels the job and the spare work run at on the workers.
    int jobLevel = kNoLevel, spareLevel = kNoLevel;
    uint64_t generation = 0;
    bool stop = false;
    bool started = false;
    // The spare work, its number (one per setSpare()) and the workers in a
    // call of any spare work.
    std::shared_ptr<const std::function<bool()>> spare;
    uint64_t spareNumber = 0;
    int inSpare = 0;
    std::condition_variable spareDone;
    std::vector<std::thread> threads;

    void work()
    {
        FlushDenormals ftz;
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            (*body)(i);
            finished.fetch_add(1, std::memory_order_release);
        }
    }

    // The caller waits for the job's indices, not for every worker: one the
    // system has not run yet (all cores busy) would hold the job up by a
    // time slice for nothing, so a job ends without the workers that never
    // came.
    bool over() const { return finished.load(std::memory_order_acquire) >= count && inside == 0; }

    // Started at the level of the thread that made it, a worker follows
    // each job's down.
    void workerLoop()
    {
        int level = levelOf(selfId());
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (!stop && generation == seen && !spare)
                wake.wait_for(lock, kPoll);
            if (stop)
                return;
            if (generation != seen) {
                seen = generation;
                if (!body)
                    continue;  // that job is over
                ++inside;
                const int wanted = jobLevel;
                lock.unlock();
                follow(wanted, level);
                work();
                lock.lock();
                if (--inside == 0 && over())
                    done.notify_all();
                continue;
            }
            runSpare(lock, &level);
        }
    }

    // One call of the spare work; a job started meanwhile comes next. A
    // worker (its level given) follows the spare work's level.
    void runSpare(std::unique_lock<std::mutex> &lock, int *level)
    {
        std::shared_ptr<const std::function<bool()>> task = spare;
        const uint64_t number = spareNumber;
        const int wanted = spareLevel;
        ++inSpare;
        lock.unlock();
        if (level)
            follow(wanted, *level);
        bool more;
        {
            FlushDenormals ftz;
            more = (*task)();
        }
        // Whatever the task holds goes outside the lock.
        task.reset();
        lock.lock();
        if (!more && spareNumber == number)
            spare.reset();
        if (--inSpare == 0)
            spareDone.notify_all();
    }
};

namespace {

// Joins the workers of pools that have ended; made at the first end and
// never destroyed: its exit handler joins what is left, before the statics
// made after that end are destroyed (those made before outlive it).
class Reaper {
public:
    static Reaper &instance()
    {
        static Reaper *const reaper = new Reaper;
        return *reaper;
    }

    // Joins them later; false when it cannot (at exit, or without its
    // thread): the caller joins them.
    bool take(std::vector<std::thread> &threads)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed)
                return false;
            for (std::thread &t : threads)
                m_queue.push_back(std::move(t));
        }
        threads.clear();
        m_wake.notify_one();
        return true;
    }

    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_queue.empty() || m_joining)
            m_drained.wait_for(lock, kPoll);
    }

private:
    Reaper()
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            m_closed = true;
            return;
        }
        std::atexit([] { instance().close(); });
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            while (m_queue.empty() && !m_closed)
                m_wake.wait_for(lock, kPoll);
            if (m_queue.empty())
                return;
            std::vector<std::thread> ended;
            ended.swap(m_queue);
            m_joining = true;
            lock.unlock();
            for (std::thread &t : ended)
                t.join();
            lock.lock();
            m_joining = false;
            m_drained.notify_all();
        }
    }

    void close()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_drained;
    std::vector<std::thread> m_queue;
    bool m_joining = false;
    bool m_closed = false;
    std::thread m_thread;
};

}  // namespace

void WorkerPool::waitForEndedWorkers() { Reaper::instance().drain(); }

int WorkerPool::hardwareThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

void runBelowMainThread()
{
    t_waitedFor = false;
    int level = levelOf(selfId());
    follow(belowMainLevel(), level);
}

void markWorkWaitedFor() { t_waitedFor = true; }

// The workers start with the first job: of the pools a document sets up,
// most are never used.
WorkerPool::WorkerPool(int threads)
    : m_threads(threads > 0 ? threads : hardwareThreads()), m_shared(std::make_shared<Shared>())
{
}

WorkerPool::~WorkerPool()
{
    std::shared_ptr<const std::function<bool()>> spare;
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
        spare = std::move(m_shared->spare);
        ++m_shared->spareNumber;
        m_shared->wake.notify_all();
        // The workers outlive the pool, but no call of its work may: what
        // the spare work reaches is its owner's and ends with it.
        while (m_shared->inSpare > 0)
            m_shared->spareDone.wait_for(lock, kPoll);
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> job(m_shared->jobMutex);
        threads.swap(m_shared->threads);
    }
    if (threads.empty() || Reaper::instance().take(threads))
        return;
    for (std::thread &t : threads)
        t.join();
}

void WorkerPool::start()
{
    Shared &s = *m_shared;
    if (s.started)
        return;
    s.started = true;
    // A worker the system refuses leaves its share to the others.
    try {
        for (int i = 1; i < m_threads; ++i)
            s.threads.emplace_back([shared = m_shared] { shared->workerLoop(); });
    } catch (const std::system_error &) {
    }
}

void WorkerPool::setSpare(std::function<bool()> task)
{
    Shared &s = *m_shared;
    const int level = givenLevel();
    std::shared_ptr<const std::function<bool()>> previous;
    {
        std::lock_guard<std::mutex> job(s.jobMutex);
        if (task)
            start();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.spareLevel = level;
        previous = std::exchange(s.spare, task ? std::make_shared<const std::function<bool()>>(std::move(task))
                                               : nullptr);
        ++s.spareNumber;
    }
    s.wake.notify_all();
}

void WorkerPool::stopSpare()
{
    Shared &s = *m_shared;
    std::shared_ptr<const std::function<bool()>> previous;
    std::unique_lock<std::mutex> lock(s.mutex);
    previous = std::move(s.spare);
    s.spare.reset();
    ++s.spareNumber;
    while (s.inSpare > 0)
        s.spareDone.wait_for(lock, kPoll);
    lock.unlock();
}

void WorkerPool::forEach(int count, const std::function<void(int)> &body)
{
    forEach(count, body, nullptr);
}

void WorkerPool::forEach(int count, const std::function<void(int)> &body, std::function<bool()> spare,
                         const std::function<void()> &atStart)
{
    Shared &s = *m_shared;
    std::shared_ptr<const std::function<bool()>> previous;
    auto replaceSpare = [&] {
        previous = std::exchange(s.spare, std::make_shared<const std::function<bool()>>(std::move(spare)));
        ++s.spareNumber;
        s.spareLevel = s.jobLevel;
    };
    if (count <= 0) {
        if (atStart)
            atStart();
        if (spare)
            setSpare(std::move(spare));
        return;
    }
    const int level = givenLevel();
    std::lock_guard<std::mutex> job(s.jobMutex);
    start();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A spare call that ends from here on finds the job waiting.
        if (atStart)
            atStart();
        s.jobLevel = level;
        s.body = &body;
        s.count = count;
        s.next = 0;
        s.finished = 0;
        ++s.generation;
        if (spare)
            replaceSpare();
    }
    s.wake.notify_all();
    s.work();
    std::unique_lock<std::mutex> lock(s.mutex);
    // A worker the system holds back may keep the job's last index for a
    // time slice or more; the caller's core would idle meanwhile.
    while (!s.over()) {
        if (s.spare)
            s.runSpare(lock, nullptr);
        else
            s.done.wait_for(lock, kPoll);
    }
    s.body = nullptr;
}

}  // namespace vyr::pt
