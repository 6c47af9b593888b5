// The worker pool: every index of a job once, and nothing of a job after
// the call returns, whichever workers came to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "vyrrender/pt/system/ptparallel.h"
#include "vyrrender/pt/system/ptthreadpriority.h"
#include "threadcount.h"

#include <algorithm>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vyr::pt {
namespace {

TEST(WorkerPool, EveryIndexOnceAndNothingAfterTheJob)
{
    // More workers than cores: some come to a job only after it is over.
    WorkerPool pool(3 * WorkerPool::hardwareThreads());
    for (int job = 0; job < 400; ++job) {
        const int count = job % 13;
        // Each job's counters go when it returns: a worker still at them
        // afterwards is a fault the sanitizers see.
        auto hits = std::make_unique<std::atomic<int>[]>(size_t(count) + 1);
        pool.forEach(count, [&](int i) { hits[size_t(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(hits[size_t(i)].load(), 1) << "job " << job << " index " << i;
    }
}

int niceOf(long thread) { return getpriority(PRIO_PROCESS, id_t(thread)); }

// The levels of the workers that came to jobs given from this thread.
std::vector<int> workerLevels(WorkerPool &pool)
{
    const long caller = syscall(SYS_gettid);
    std::mutex mutex;
    std::vector<int> levels;
    // Every index takes a while, so that the workers, started with the first
    // job, come to some; a loaded machine may need a few jobs for it.
    for (int job = 0; job < 50 && levels.empty(); ++job)
        pool.forEach(16, [&](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const long self = syscall(SYS_gettid);
            if (self == caller)
                return;
            const int level = niceOf(self);
            std::lock_guard<std::mutex> lock(mutex);
            levels.push_back(level);
        });
    return levels;
}

// The workers take every core at a lower priority than the main thread,
// which shows the frames; the main thread keeps its own.
TEST(WorkerPool, WorkersRunBelowTheMainThread)
{
    ASSERT_EQ(syscall(SYS_gettid), long(getpid())) << "the test runs on the main thread";
    const int main = niceOf(getpid());
    WorkerPool pool(4);
    const std::vector<int> levels = workerLevels(pool);
    ASSERT_FALSE(levels.empty()) << "no worker took part";
    for (const int level : levels)
        EXPECT_EQ(level, std::min(main + 5, 19));
    EXPECT_EQ(niceOf(getpid()), main);
}

// An open waits for its first frame: the jobs of the thread that renders it
// run at that thread's level, the main thread's, until it lowers itself;
// then the same workers go below the main thread too.
TEST(WorkerPool, WorkersRunAWaitedForThreadsJobsAtItsLevelUntilItLowersItself)
{
    ASSERT_EQ(syscall(SYS_gettid), long(getpid())) << "the test runs on the main thread";
    const int main = niceOf(getpid());
    std::vector<int> waited, after;
    int giverAfter = 0;
    std::thread giver([&] {
        markWorkWaitedFor();
        WorkerPool pool(4);
        waited = workerLevels(pool);
        runBelowMainThread();
        giverAfter = niceOf(syscall(SYS_gettid));
        after = workerLevels(pool);
    });
    giver.join();
    ASSERT_FALSE(waited.empty()) << "no worker took part while waited for";
    ASSERT_FALSE(after.empty()) << "no worker took part after";
    for (const int level : waited)
        EXPECT_EQ(level, main);
    EXPECT_EQ(giverAfter, std::min(main + 5, 19));
    for (const int level : after)
        EXPECT_EQ(level, std::min(main + 5, 19));
    EXPECT_EQ(niceOf(getpid()), main);
}

// A pool's end tells its workers to stop and returns: a worker still in a
// call of spare work (or one a loaded machine has not run yet) ends after
// it, and nothing waits for it but waitForEndedWorkers().
// A pool's end joins no worker (a thread of their own does), yet no call of
// its work runs past it: what that work reaches ends with its owner.
TEST(WorkerPool, AnEndLetsNoCallRunPastItAndItsWorkersGoLater)
{
    WorkerPool::waitForEndedWorkers();
    const int before = liveThreads();
    std::atomic<bool> inside{false}, left{false};
    bool leftBeforeTheEndReturned = false;
    {
        WorkerPool pool(3);
        pool.setSpare([&] {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            left = true;
            return false;
        });
        for (int waited = 0; !inside && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(inside.load()) << "no worker took the spare work";
        EXPECT_GT(liveThreads(), before);
    }
    leftBeforeTheEndReturned = left.load();
    EXPECT_TRUE(leftBeforeTheEndReturned) << "the spare call ran on after the pool's end";
    WorkerPool::waitForEndedWorkers();
    EXPECT_EQ(liveThreads(), before) << "an ended pool's workers were never joined";
}

TEST(WorkerPool, JobsFromSeveralThreadsRunWhole)
{
    WorkerPool pool(4);
    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int job = 0; job < 50; ++job) {
                std::atomic<int> mine{0};
                pool.forEach(17, [&](int) { mine.fetch_add(1); });
                EXPECT_EQ(mine.load(), 17);
                total.fetch_add(mine.load());
            }
        });
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(total.load(), 4 * 50 * 17);
}

// Spare work runs on the workers, between and beside jobs, which still run
// whole, and on the caller only within a job; after stopSpare() returns no
// call of it runs or starts.
TEST(WorkerPool, SpareWorkFillsIdleWorkersUntilStopped)
{
    WorkerPool pool(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> calls{0}, inside{0};
    std::atomic<bool> onCaller{false}, inJob{false};
    pool.setSpare([&] {
        inside.fetch_add(1);
        if (std::this_thread::get_id() == caller && !inJob.load())
            onCaller = true;
        calls.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside.fetch_sub(1);
        return true;
    });
    // Before any job, and while jobs come and go.
    for (int i = 0; i < 2000 && calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(calls.load(), 0) << "no worker took the spare work before a job";
    for (int job = 0; job < 100; ++job) {
        std::atomic<int> mine{0};
        inJob = true;
        pool.forEach(23, [&](int) { mine.fetch_add(1); });
        inJob = false;
        ASSERT_EQ(mine.load(), 23);
    }
    pool.stopSpare();
    EXPECT_EQ(inside.load(), 0);
    const int stopped = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.load(), stopped);
    EXPECT_FALSE(onCaller.load());
}

// Spare work that says it is done is not called again; spare work handed
// over with a job replaces the one before as the job starts.
TEST(WorkerPool, SpareWorkEndsWhenItSaysSoOrIsReplaced)
{
    WorkerPool pool(3);
    std::atomic<int> left{50}, over{0};
    pool.setSpare([&] {
        if (left.load() <= 0) {
            over.fetch_add(1);
            return false;
        }
        left.fetch_sub(1);
        return true;
    });
    for (int i = 0; i < 2000 && left.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LE(left.load(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Each worker may learn it once; then the work is gone.
    EXPECT_LE(over.load(), 2);

    std::atomic<int> second{0};
    pool.forEach(8, [](int) {}, [&] {
        second.fetch_add(1);
        return second.load() < 30;
    });
    for (int i = 0; i < 2000 && second.load() < 30; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool.stopSpare();
    EXPECT_GE(second.load(), 30);
    EXPECT_LE(over.load(), 2) << "the first spare work was called after it said it was done";
}

// A caller whose job waits for an index a worker holds does spare work
// meanwhile instead of sleeping, and returns only once that index is done;
// without spare work it waits.
TEST(WorkerPool, CallerDoesSpareWorkWhileAWorkerEndsItsJob)
{
    using namespace std::chrono;
    const std::thread::id caller = std::this_thread::get_id();
    auto waitFor = [](const auto &done) {
        for (const auto end = steady_clock::now() + seconds(5); !done() && steady_clock::now() < end;)
            std::this_thread::sleep_for(microseconds(200));
        return done();
    };
    for (const bool spare : {true, false}) {
        SCOPED_TRACE(spare ? "with spare work" : "without");
        WorkerPool pool(2);
        std::atomic<bool> workerIn{false}, workerOut{false}, released{false};
        std::atomic<int> callerCalls{0};
        // The caller's index waits for the worker to hold the other; the
        // worker's for the caller's spare call (or, without one, a while).
        const auto body = [&](int) {
            if (std::this_thread::get_id() == caller) {
                EXPECT_TRUE(waitFor([&] { return workerIn.load(); })) << "the worker never came";
                return;
            }
            workerIn = true;
            if (spare)
                EXPECT_TRUE(waitFor([&] { return released.load(); })) << "the caller slept";
            else
                std::this_thread::sleep_for(milliseconds(20));
            workerOut = true;
        };
        if (spare)
            pool.forEach(2, body, [&] {
                if (std::this_thread::get_id() != caller)
                    return true;
                callerCalls.fetch_add(1);
                released = true;
                return true;
            });
        else
            pool.forEach(2, body);
        EXPECT_TRUE(workerOut.load()) << "returned before the worker's index was done";
        EXPECT_EQ(callerCalls.load() > 0, spare);
        pool.stopSpare();
    }
}

// A job's start hook runs once, before any index is handed out; spare work
// it ends is not called again, the job's own spare work follows, and a job
// without spare work of its own leaves the spare work there is running.
TEST(WorkerPool, JobStartHookRunsBeforeAnyIndexAndEndsTheSpareWorkInTime)
{
    WorkerPool pool(4);
    auto waitFor = [](const auto &done) {
        for (int i = 0; i < 4000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    std::atomic<bool> closed{false};
    std::atomic<int> calls{0}, afterClose{0};
    pool.setSpare([&] {
        if (closed.load()) {
            afterClose.fetch_add(1);
            return false;
        }
        calls.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
    });
    ASSERT_TRUE(waitFor([&] { return calls.load() > 0; }));
    std::atomic<int> hooks{0}, early{0}, indices{0}, second{0};
    pool.forEach(
        64,
        [&](int) {
            if (!closed.load())
                early.fetch_add(1);
            indices.fetch_add(1);
        },
        [&] { return second.fetch_add(1) + 1 < 20; },
        [&] {
            hooks.fetch_add(1);
            closed = true;
        });
    EXPECT_EQ(hooks.load(), 1);
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(indices.load(), 64);
    EXPECT_TRUE(waitFor([&] { return second.load() >= 20; })) << "the job's spare work never ran";
    pool.stopSpare();
    // Each worker may have been in a call as the job started: once each.
    EXPECT_LE(afterClose.load(), 3);

    std::atomic<int> kept{0};
    pool.setSpare([&] {
        kept.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
    });
    ASSERT_TRUE(waitFor([&] { return kept.load() > 0; }));
    hooks = 0;
    for (int count : {8, 0}) {
        pool.forEach(count, [](int) {}, nullptr, [&] { hooks.fetch_add(1); });
        const int then = kept.load();
        EXPECT_TRUE(waitFor([&] { return kept.load() > then; })) << "a job of " << count << " stopped the spare work";
    }
    EXPECT_EQ(hooks.load(), 2);
    pool.stopSpare();
}

}  // namespace
}  // namespace vyr::pt
