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
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VYR_TSAN_ANNOTATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VYR_TSAN_ANNOTATE 1
#endif
#endif

#ifdef VYR_TSAN_ANNOTATE
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

// A hand-over through a queue ThreadSanitizer cannot see (Qt's event queue):
// the sender releases a channel before posting, the receiver acquires it
// before it reads what was sent.
inline void vyr_tsan_release(const void *channel)
{
#ifdef VYR_TSAN_ANNOTATE
    __tsan_release(const_cast<void *>(channel));
#else
    (void)channel;
#endif
}

inline void vyr_tsan_acquire(const void *channel)
{
#ifdef VYR_TSAN_ANNOTATE
    __tsan_acquire(const_cast<void *>(channel));
#else
    (void)channel;
#endif
}

class vyrTsan_loop_order {
public:
    vyrTsan_loop_order() { release(&s_start); }
    ~vyrTsan_loop_order() { acquire(&s_end); }
    vyrTsan_loop_order(const vyrTsan_loop_order &) = delete;
    vyrTsan_loop_order &operator=(const vyrTsan_loop_order &) = delete;

    // Held by each body while it runs. It takes nothing of the caller's
    // (its channels are the process's), so no read of a capture comes before
    // the ordering.
    class Body {
    public:
        Body() { acquire(&s_start); }
        ~Body() { release(&s_end); }
        Body(const Body &) = delete;
        Body &operator=(const Body &) = delete;
    };

private:
#ifdef VYR_TSAN_ANNOTATE
    static void acquire(char *addr) { __tsan_acquire(addr); }
    static void release(char *addr) { __tsan_release(addr); }
#else
    static void acquire(char *) {}
    static void release(char *) {}
#endif
    static inline char s_start = 0;
    static inline char s_end = 0;
};
