// Threads, locks, sleeping and timing.
#include "vyrrender/core/vyrrender.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "vyrrender/core/vyrthreadpriority.h"
#include "vyrrender/pt/system/ptthreadpriority.h"

// Built on a condition variable rather than std::timed_mutex: the timed
// wait of the latter is invisible to the thread sanitizer.
struct vyrLock {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false; // guarded by mutex
};

namespace {

using Clock = std::chrono::steady_clock;

// Owned jointly by the table and by the thread that runs, so the record outlives the removal of
// its handle. An entry leaves the table only when a caller takes it to join; a thread nobody joins
// keeps its entry.
struct Thread {
    std::thread thread;
    std::thread::id id; // set before the handle is published
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false; // guarded by mutex
};

// Handles count up from 1 and are not reused, so 0 can stand for no thread.
struct Threads {
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<Thread>> byHandle;
    uint64_t next = 1;
};

// Never destroyed: threads nobody joined must not take the process down at
// exit.
Threads &threads()
{
    static Threads *s = new Threads;
    return *s;
}

// Hands out a shared pointer rather than a reference: the record must stay alive after the table's
// mutex is released, even if another caller removes the handle meanwhile.
std::shared_ptr<Thread> findThread(uint64_t handle)
{
    Threads &t = threads();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byHandle.find(handle);
    return it == t.byHandle.end() ? nullptr : it->second;
}

// Removes the handle; the caller that removes it is the one that joins.
bool takeThread(uint64_t handle)
{
    Threads &t = threads();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.byHandle.erase(handle) == 1;
}

// `done` changes under the record's mutex, so a timed join cannot miss the wake-up between its
// test and its wait.
void run(std::shared_ptr<Thread> self, vyrThreadFn fn, void *data)
{
    fn(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->done = true;
    self->ended.notify_all();
}

std::atomic<int32_t> g_nextThreadId{0};

struct Stopwatch {
    double begin = 0;
    double kept = 0;
};

thread_local Stopwatch t_stopwatch;

} // namespace

// Returns 0 on success, 1 for arguments it refuses and 2 when the system gives no thread; on
// failure `*handle` is 0.
int vyr_thread_start(vyrThreadFn fn, void *data, uint64_t *handle, int flags)
{
    if (handle)
        *handle = 0;
    if (!fn || !handle || flags != 0)
        return 1;
    auto thread = std::make_shared<Thread>();
    Threads &t = threads();
    // Held from before the start until the entry is in the table: a new thread that looks up a
    // handle waits here until `id` and the entry are set.
    std::lock_guard<std::mutex> lock(t.mutex);
    try {
        thread->thread = std::thread(run, thread, fn, data);
    } catch (const std::system_error &) {
        return 2;
    }
    thread->id = thread->thread.get_id();
    *handle = t.next++;
    t.byHandle.emplace(*handle, thread);
    return 0;
}

void vyr_thread_set_background() { vyr::pt::runBelowMainThread(); }

void vyr_thread_mark_waited_for() { vyr::pt::markWorkWaitedFor(); }

// Several callers may find the same record, but only the one whose erase succeeds joins; the rest
// get 1, as does a thread that asks to join itself.
int vyr_thread_join(uint64_t handle)
{
    std::shared_ptr<Thread> thread = findThread(handle);
    if (!thread || thread->id == std::this_thread::get_id())
        return 1;
    if (!takeThread(handle))
        return 1;
    thread->thread.join();
    return 0;
}

// std::thread has no timed join, so the wait is for `done`. After a timeout the handle is still in
// the table and can be joined later.
bool vyr_thread_join_for(uint64_t handle, uint32_t ms)
{
    std::shared_ptr<Thread> thread = findThread(handle);
    if (!thread || thread->id == std::this_thread::get_id())
        return false;
    {
        std::unique_lock<std::mutex> lock(thread->mutex);
        if (!thread->ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return thread->done; }))
            return false;
    }
    if (!takeThread(handle))
        return false;
    thread->thread.join();
    return true;
}

void vyr_sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int32_t vyr_thread_id_get()
{
    // Numbered from 0 in the order in which threads first ask, and fixed for the thread's life.
    thread_local const int32_t id = g_nextThreadId.fetch_add(1);
    return id;
}

vyrLock *vyr_lock_alloc()
{
    return new vyrLock;
}

void vyr_lock(vyrLock *lock)
{
    if (!lock)
        return;
    // The mutex is held only to test and set `held`, not while the caller owns the lock. No owner
    // is recorded, so a thread that locks twice waits for itself.
    std::unique_lock<std::mutex> guard(lock->mutex);
    lock->released.wait(guard, [lock] { return !lock->held; });
    lock->held = true;
}

// With `ms` 0 this tests the lock once; false means the caller does not own it and must not
// unlock.
bool vyr_lock_try(vyrLock *lock, uint32_t ms)
{
    if (!lock)
        return false;
    std::unique_lock<std::mutex> guard(lock->mutex);
    if (!lock->released.wait_for(guard, std::chrono::milliseconds(ms), [lock] { return !lock->held; }))
        return false;
    lock->held = true;
    return true;
}

void vyr_unlock(vyrLock *lock)
{
    if (!lock)
        return;
    {
        std::lock_guard<std::mutex> guard(lock->mutex);
        lock->held = false;
    }
    // One waiter is enough, since only one can take the lock; the mutex is already free when it
    // wakes.
    lock->released.notify_one();
}

void vyr_lock_free(vyrLock *lock)
{
    delete lock;
}

double vyr_get_time()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void vyr_begin_timing()
{
    t_stopwatch.begin = vyr_get_time();
}

double vyr_end_timing(bool keep)
{
    // Without `keep` the earlier kept time stays for vyr_print_timing. The stopwatch is per
    // thread, so begin, end and print belong on the same thread.
    const double seconds = vyr_get_time() - t_stopwatch.begin;
    if (keep)
        t_stopwatch.kept = seconds;
    return seconds;
}

void vyr_print_timing(const char *label)
{
    // Whole milliseconds keep the text free of the locale's decimal mark.
    const int64_t ms = int64_t(t_stopwatch.kept * 1000.0 + 0.5);
    // A kept time of 1.2346 s rounds to 1235 ms and prints as 1.235.
    vyr_info("%s: %" PRId64 ".%03" PRId64 " s\n", label ? label : "time", ms / 1000, ms % 1000);
}
