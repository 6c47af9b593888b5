/*
 * Passes events from many producers to one consumer without the consumer taking a lock. The list
 * always holds a dummy, the event last consumed, so peek() looks at its successor. Producers
 * append under the spin lock and claim the passed events there, but delete them after unlocking.
 */
#include "rtapi/events/vyrrt_event_queue.h"

#include <thread>

namespace {

void pauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void freeUpTo(vyrRT_event *from, vyrRT_event *end)
{
    while (from != end) {
        vyrRT_event *next = from->next.load(std::memory_order_acquire);
        delete from;
        from = next;
    }
}

} // namespace

void vyrRT_spin_lock::lock()
{
    int failures = 0;
    int32_t expected = 0;
    while (!m_word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        // A failed exchange stores the value it found in expected; left at 1, the next try would
        // "take" a held lock.
        expected = 0;
        const int pauses = ++failures <= 10 ? 1 : 50;
        for (int i = 0; i < pauses; ++i)
            pauseProcessor();
    }
}

vyrRT_event_queue::vyrRT_event_queue()
{
    auto *dummy = new vyrRT_event;
    m_first.store(dummy);
    m_last = dummy;
    m_oldest = dummy;
}

vyrRT_event_queue::~vyrRT_event_queue()
{
    freeUpTo(m_oldest, nullptr);
}

void vyrRT_event_queue::push(vyrRT_event *event)
{
    if (!event)
        return;
    event->next.store(nullptr, std::memory_order_relaxed);
    m_lock.lock();
    m_last->next.store(event, std::memory_order_release);
    m_last = event;
    vyrRT_event *const oldest = m_oldest;
    // Only what the consumer had passed when we looked is ours to free:
    // the next producer starts from exactly this value.
    vyrRT_event *const first = m_first.load(std::memory_order_acquire);
    m_oldest = first;
    m_lock.unlock();
    // Stops before first, the dummy that peek() still reads. Moving m_oldest under the lock gives
    // each range to one producer.
    freeUpTo(oldest, first);
}

vyrRT_event *vyrRT_event_queue::peek() const
{
    return m_first.load(std::memory_order_acquire)->next.load(std::memory_order_acquire);
}

void vyrRT_event_queue::consumed(vyrRT_event *event)
{
    m_first.store(event, std::memory_order_release);
}
