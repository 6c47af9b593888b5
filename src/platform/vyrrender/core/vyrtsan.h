// Tells ThreadSanitizer about orderings made inside libraries it cannot see.
// Outside ThreadSanitizer builds every call here is empty.
//
// oneTBB starts a loop's bodies on its workers and joins them in its own
// (uninstrumented) library, so under ThreadSanitizer every read a body makes
// of what the caller wrote before the loop looks unordered. A loop run
// through vyrTsan_loop_order orders them as oneTBB does: the caller's work
// before every body, every body before the caller's work after the loop.
// The channels are shared by all such loops, which orders unrelated loops
// a little more than oneTBB does.
//
// oneTBB also keeps a loop's wait record on the caller's stack. The last
// worker to finish decrements it (an atomic in oneTBB's headers, which we
// compile) after its body has ended, and the wait that orders that
// decrement sits in the library: the caller's next use of those stack bytes
// would look like a race with the worker. When the loop has returned, the
// caller acquires every word of the stack below the loop's order object, as
// far as oneTBB's frames reach, which makes the decrement visible.
#pragma once

#include <cstdint>
#include <utility>

#include "vyrrender/core/vyrsanitizers.h"

#ifdef VYR_TSAN_BUILD
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

// A hand-over through a queue ThreadSanitizer cannot see (Qt's event queue):
// the sender releases a channel before posting, the receiver acquires it
// before it reads what was sent.
inline void vyr_tsan_release(const void *channel)
{
#ifdef VYR_TSAN_BUILD
    __tsan_release(const_cast<void *>(channel));
#else
    (void)channel;
#endif
}

inline void vyr_tsan_acquire(const void *channel)
{
#ifdef VYR_TSAN_BUILD
    __tsan_acquire(const_cast<void *>(channel));
#else
    (void)channel;
#endif
}

class vyrTsan_loop_order {
public:
    vyrTsan_loop_order() { release(&s_start); }
    ~vyrTsan_loop_order()
    {
        acquire(&s_end);
        acquire_stack_below(this);
    }
    vyrTsan_loop_order(const vyrTsan_loop_order &) = delete;
    vyrTsan_loop_order &operator=(const vyrTsan_loop_order &) = delete;

    // Held by each body while it runs. It takes nothing of the caller's
    // (its channels are the process's), so no read of a capture comes before
    // the ordering.
    class Body {
    public:
        Body()
        {
            acquire(&s_start);
            hand_over();
        }
        ~Body()
        {
            hand_over();
            release(&s_end);
        }
        Body(const Body &) = delete;
        Body &operator=(const Body &) = delete;
    };

    // oneTBB copies a loop's body into every task it splits off and hands
    // the task, with the tree node that joins it, to a thief through its
    // library. Every copy, body start and body end passes one hand-over
    // channel (acquire, then release), so what a thread wrote of a task
    // before its next such step is ordered before what the next thread does
    // with it. This links the loops' threads where oneTBB links them, at
    // most a little earlier or later.
    static void hand_over()
    {
        acquire(&s_hand);
        release(&s_hand);
    }

private:
    // How deep below the order object oneTBB's frames of one loop reach,
    // and how far above it the caller's own frame (where an inlined wait
    // record lies) may reach.
    static constexpr std::uintptr_t kStackBelow = 16384;
    static constexpr std::uintptr_t kStackAbove = 2048;
#ifdef VYR_TSAN_BUILD
    static void acquire(char *addr) { __tsan_acquire(addr); }
    static void release(char *addr) { __tsan_release(addr); }
    static void acquire_stack_below(const void *at)
    {
        const std::uintptr_t word = sizeof(void *);
        const std::uintptr_t mark = reinterpret_cast<std::uintptr_t>(at) & ~(word - 1);
        for (std::uintptr_t a = mark - kStackBelow; a < mark + kStackAbove; a += word)
            __tsan_acquire(reinterpret_cast<void *>(a));
    }
#else
    static void acquire(char *) {}
    static void release(char *) {}
    static void acquire_stack_below(const void *) {}
#endif
    static inline char s_start = 0;
    static inline char s_end = 0;
    static inline char s_hand = 0;
};

// A oneTBB loop body: `f` run under vyrTsan_loop_order::Body, its copies
// passing the hand-over channel. Loops take it through vyrTsan_loop.
template <class F>
class vyrTsan_body {
public:
    explicit vyrTsan_body(const F &f) : m_f(f) {}
    vyrTsan_body(const vyrTsan_body &other) : m_f((vyrTsan_loop_order::hand_over(), other.m_f))
    {
        vyrTsan_loop_order::hand_over();
    }
    vyrTsan_body &operator=(const vyrTsan_body &) = delete;

    template <class... Args>
    void operator()(Args &&...args) const
    {
        const vyrTsan_loop_order::Body ordered;
        m_f(std::forward<Args>(args)...);
    }

private:
    F m_f;
};

// Runs one oneTBB loop, `run(body)`, over `f` wrapped as a vyrTsan_body:
//   vyrTsan_loop(f, [&](const auto &body) { tbb::parallel_for(range, body); });
// The body is made before the loop's order starts, so that a worker's first
// read of it comes after what the caller wrote.
template <class F, class Run>
void vyrTsan_loop(const F &f, Run &&run)
{
    const vyrTsan_body<F> body(f);
    const vyrTsan_loop_order order;
    run(body);
}
