// The word a waiting caller polls until the render thread has handled its
// RT_sync. Shared by the waiter and the event, so that a waiter that gives
// up never leaves the handler writing into a finished stack frame.
#pragma once

#include <atomic>
#include <cstdint>

class vyrRT_sync_word {
public:
    // One reference for the waiter, one for the event.
    static vyrRT_sync_word *create() { return new vyrRT_sync_word; }

    bool done() const { return m_done.load(std::memory_order_acquire) != 0; }
    void set_done() { m_done.store(1, std::memory_order_release); }
    // Drops one reference; the last one frees the word.
    void release()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    vyrRT_sync_word() = default;
    ~vyrRT_sync_word() = default;

    std::atomic<int32_t> m_done{0};
    std::atomic<int32_t> m_refs{2};
};
