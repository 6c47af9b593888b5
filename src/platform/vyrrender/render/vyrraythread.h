// The library's worker-thread base: one run per thread, each with a ray of
// its own thread's ray context.
#pragma once

#include <cstdint>

struct vyrScene;
struct vyrRay;

class vyrRay_thread {
public:
    virtual ~vyrRay_thread() = default;

    // Starts run(ray, 0 .. count - 1) on `count` threads (at least one). A
    // thread that cannot start runs on the caller's thread instead.
    void start_threads(vyrScene *scene, int32_t count);
    // Returns when every thread started above has finished.
    void wait_for_threads();

protected:
    virtual void run(vyrRay *ray, int32_t index) = 0;

private:
    static void entry(void *data);
    void run_on_this_thread(int32_t index);

    static constexpr int32_t kMaxThreads = 64;
    vyrScene *m_scene = nullptr;
    uint64_t m_handles[kMaxThreads] = {};
    struct Start {
        vyrRay_thread *self;
        int32_t index;
    } m_starts[kMaxThreads] = {};
    int32_t m_count = 0;
};
