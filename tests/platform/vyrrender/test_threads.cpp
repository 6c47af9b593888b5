/*
 * Checks threads, joins and locks against real worker threads, and the rays a scene keeps for each
 * thread. The workers are plain functions taking a void pointer, through which a test passes its
 * lock, counter or flag; these live on the test's stack, so a worker has to be joined before the
 * test returns. Where the order between threads matters, an atomic is polled with a bounded number
 * of sleeps, so a broken handshake ends in a failed check and not in a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace {

// ran has two uses: countUnderLock adds one per finished thread, while holdLock and its test pass
// the values 1 and 2 through it as a handshake.
struct Shared {
    vyrLock *lock = nullptr;
    long counter = 0; // guarded by lock
    std::atomic<int> ran{0};
};

void countUnderLock(void *data)
{
    auto *shared = static_cast<Shared *>(data);
    // Four threads of 10000 steps must give 40000; increments that overlapped would lose some.
    for (int i = 0; i < 10000; ++i) {
        vyr_lock(shared->lock);
        ++shared->counter;
        vyr_unlock(shared->lock);
    }
    shared->ran.fetch_add(1);
}

TEST(Threads, RunJoinAndLocksExclude)
{
    Shared shared;
    shared.lock = vyr_lock_alloc();
    std::vector<uint64_t> handles(4);
    for (uint64_t &handle : handles)
        ASSERT_EQ(vyr_thread_start(countUnderLock, &shared, &handle, 0), 0);
    EXPECT_EQ(std::set<uint64_t>(handles.begin(), handles.end()).size(), handles.size());
    for (uint64_t handle : handles) {
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(vyr_thread_join(handle), 0);
    }
    EXPECT_EQ(shared.ran.load(), 4);
    EXPECT_EQ(shared.counter, 40000);
    EXPECT_NE(vyr_thread_join(handles[0]), 0) << "a handle is joined once";
    vyr_lock_free(shared.lock);
}

TEST(Threads, StartRefusesBadArguments)
{
    // Starts non-zero, so the check for 0 shows that the refused call cleared it.
    uint64_t handle = 7;
    EXPECT_NE(vyr_thread_start(nullptr, nullptr, &handle, 0), 0);
    EXPECT_EQ(handle, 0u);
    EXPECT_NE(vyr_thread_start(countUnderLock, nullptr, &handle, 1), 0);
    EXPECT_NE(vyr_thread_start(countUnderLock, nullptr, nullptr, 0), 0);
}

void waitForRelease(void *data)
{
    auto *release = static_cast<std::atomic<bool> *>(data);
    for (int i = 0; i < 1000 && !release->load(); ++i)
        vyr_sleep(5);
}

TEST(Threads, TimedJoinReturnsWhileTheThreadRuns)
{
    std::atomic<bool> release{false};
    uint64_t handle = 0;
    ASSERT_EQ(vyr_thread_start(waitForRelease, &release, &handle, 0), 0);
    EXPECT_FALSE(vyr_thread_join_for(handle, 20));
    release.store(true);
    EXPECT_TRUE(vyr_thread_join_for(handle, 5000));
    EXPECT_FALSE(vyr_thread_join_for(handle, 0)) << "the handle is gone";
}

// Stores 1 once it holds the lock, then keeps it until the test stores 2 or some 5 seconds have
// gone.
void holdLock(void *data)
{
    auto *shared = static_cast<Shared *>(data);
    vyr_lock(shared->lock);
    shared->ran.store(1);
    for (int i = 0; i < 1000 && shared->ran.load() != 2; ++i)
        vyr_sleep(5);
    vyr_unlock(shared->lock);
}

TEST(Locks, TimedTryLockTimesOut)
{
    Shared shared;
    shared.lock = vyr_lock_alloc();
    uint64_t handle = 0;
    ASSERT_EQ(vyr_thread_start(holdLock, &shared, &handle, 0), 0);
    // Without this wait the tries below could get the lock before the holder has it.
    for (int i = 0; i < 1000 && shared.ran.load() != 1; ++i)
        vyr_sleep(2);

    const double t0 = vyr_get_time();
    EXPECT_FALSE(vyr_lock_try(shared.lock, 30));
    // 25 ms against the 30 asked for leaves room for timer rounding.
    EXPECT_GE(vyr_get_time() - t0, 0.025);
    EXPECT_FALSE(vyr_lock_try(shared.lock, 0));

    shared.ran.store(2);
    EXPECT_TRUE(vyr_lock_try(shared.lock, 5000));
    vyr_unlock(shared.lock);
    EXPECT_EQ(vyr_thread_join(handle), 0);
    vyr_lock_free(shared.lock);
    EXPECT_FALSE(vyr_lock_try(nullptr, 0));
}

void recordThreadId(void *data)
{
    static_cast<std::atomic<int32_t> *>(data)->store(vyr_thread_id_get());
}

TEST(SceneThreads, RaysArePerThreadAndType)
{
    const int32_t mine = vyr_thread_id_get();
    EXPECT_EQ(vyr_thread_id_get(), mine);
    std::atomic<int32_t> other{-1};
    uint64_t handle = 0;
    ASSERT_EQ(vyr_thread_start(recordThreadId, &other, &handle, 0), 0);
    ASSERT_EQ(vyr_thread_join(handle), 0);
    EXPECT_GE(other.load(), 0);
    EXPECT_NE(other.load(), mine);

    vyrScene *scene = vyr_scene_new();
    vyr_scene_thread_init(scene, mine);
    vyrRay *primary = vyr_get_primary_ray(scene, mine, 1);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->scene, scene);
    EXPECT_EQ(vyr_get_primary_ray(scene, mine, 1), primary);
    EXPECT_NE(vyr_get_primary_ray(scene, mine, 0), primary);
    EXPECT_NE(vyr_get_primary_ray(scene, other.load(), 1), primary);

    vyr_scene_thread_exit(scene, mine);
    EXPECT_NE(vyr_get_primary_ray(scene, mine, 1), nullptr) << "made again on demand";
    EXPECT_EQ(vyr_get_primary_ray(nullptr, mine, 1), nullptr);
    vyr_scene_delete(scene);
}

} // namespace
