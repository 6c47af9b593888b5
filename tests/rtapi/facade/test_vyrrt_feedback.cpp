/*
 * Tests the feedback queue through the api and on its own: events come out oldest first and an
 * empty queue gives null. A popped event belongs to the caller, while events still queued are
 * deleted with the queue. Counted makes this visible through a deletion counter and a sequence
 * number.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "facadetest.h"
#include "rtapi/api/vyrrt_feedback.h"

namespace {

using namespace facadetest;

// Counts its deletions so that the queue's ownership shows.
struct Counted : vyrRT_feedback_event {
    Counted(int32_t type, int *deleted, int sequence = 0)
        : vyrRT_feedback_event(type), m_deleted(deleted), m_sequence(sequence)
    {
    }
    ~Counted() override { ++*m_deleted; }
    int *m_deleted;
    int m_sequence;
};

TEST(FeedbackQueue, OldestFirstAndEmptyGivesNull)
{
    ApiPtr api = newApi();
    EXPECT_EQ(api->feedback_event_pop(), nullptr);
    auto *a = new vyrRT_feedback_event(10002);
    auto *b = new vyrRT_feedback_event(7);
    api->feedback_event_push(a);
    api->feedback_event_push(b);
    vyrRT_feedback_event *first = api->feedback_event_pop();
    EXPECT_EQ(first, a);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(api->feedback_event_pop(), b);
    EXPECT_EQ(api->feedback_event_pop(), nullptr);
    // Emptied: a new push is the head again.
    api->feedback_event_push(a);
    EXPECT_EQ(api->feedback_event_pop(), a);
    delete a;
    delete b;
}

TEST(FeedbackQueue, DeletesWhatNobodyTook)
{
    int deleted = 0;
    {
        vyrRT_feedback_queue queue;
        queue.push(new Counted(1, &deleted));
        queue.push(new Counted(2, &deleted));
    }
    EXPECT_EQ(deleted, 2);
}

TEST(FeedbackQueue, ConcurrentPushersKeepTheirOrder)
{
    constexpr int kThreads = 3;
    constexpr int kPerThread = 2000;
    // A plain int is enough: only this thread pops and deletes, so only it runs the destructors
    // that count.
    int deleted = 0;
    vyrRT_feedback_queue queue;
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t)
        pushers.emplace_back([&queue, &deleted, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.push(new Counted(t, &deleted, i));
        });
    int next[kThreads] = {};
    bool ordered = true;
    // A lost event would keep the loop waiting for ever; after 30 seconds the count below fails
    // instead.
    const double limit = vyr_get_time() + 30.0;
    while (deleted < kThreads * kPerThread && vyr_get_time() < limit) {
        if (vyrRT_feedback_event *event = queue.pop()) {
            auto *counted = static_cast<Counted *>(event);
            // The type doubles as the thread's index. Order is promised per pusher, not between
            // them, so each thread has its own next expected number.
            ordered = ordered && counted->m_sequence == next[counted->type]++;
            delete event;
        }
    }
    for (std::thread &pusher : pushers)
        pusher.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(deleted, kThreads * kPerThread);
    EXPECT_EQ(queue.pop(), nullptr);
}

} // namespace
