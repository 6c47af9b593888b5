// The session's queue of render events: any thread appends, one consumer
// at a time takes. A linked list through the events' next links; the
// consumer only moves `first`, and producers free the events it has passed.
#pragma once

#include <atomic>
#include <cstdint>

#include "rtapi/events/vyrrt_event.h"

// The spin lock of the event and feedback queues (0 free, 1 held).
class vyrRT_spin_lock {
public:
    void lock();
    void unlock() { m_word.store(0, std::memory_order_release); }

private:
    std::atomic<int32_t> m_word{0};
};

class vyrRT_event_queue {
public:
    vyrRT_event_queue();
    // Frees every event still linked, handled or not.
    ~vyrRT_event_queue();
    vyrRT_event_queue(const vyrRT_event_queue &) = delete;
    vyrRT_event_queue &operator=(const vyrRT_event_queue &) = delete;

    // Appends the event (ownership passes to the queue) and frees the
    // events the consumer has passed.
    void push(vyrRT_event *event);

    // Consumer side: the next event, or null when none waits. The event
    // stays the queue's; consumed() then makes it the new dummy.
    vyrRT_event *peek() const;
    void consumed(vyrRT_event *event);
    bool empty() const { return peek() == nullptr; }

private:
    std::atomic<vyrRT_event *> m_first; // the event last consumed
    vyrRT_event *m_last;                // guarded by m_lock
    vyrRT_event *m_oldest;              // guarded by m_lock
    vyrRT_spin_lock m_lock;
};
