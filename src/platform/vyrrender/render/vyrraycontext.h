// Per-thread state of the tracing interface: random numbers, the sample
// being traced, the rays handed out and a scratch arena.
#pragma once

#include <cstdint>
#include <deque>

#include "vyrrender/scene/vyrscene.h"

struct vyrRandom {
    virtual ~vyrRandom();
    // Uniform in [0, 1).
    virtual float next() = 0;
    virtual uint32_t next_bits() = 0;
    virtual void reseed(uint32_t seed) = 0;
};

// Memory for one sample's temporaries: a list of blocks, head first.
struct vyrArena_block {
    vyrArena_block *link = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
    // Data follows.
};

struct vyrArena {
    // A block's data stays below this so that the used size fits a mark;
    // larger requests are refused.
    static constexpr uint32_t kMaxUsed = (1u << 20) - 1;
    // Blocks after the head stay below this so that the count fits a mark;
    // an allocation that would need another block is refused.
    static constexpr uint32_t kMaxCount = (1u << 12) - 1;

    vyrArena_block *head = nullptr;
    uint32_t count = 0; // blocks after the head

    // Upper 12 bits the block count, lower 20 the head's used size.
    uint32_t save() const;
    // Frees head blocks (vyr_free) until the count matches, then sets the
    // head's used size. A mark of more blocks than there are (taken before a
    // reset) changes nothing.
    void restore(uint32_t mark);
    // Frees every block but the first and empties it.
    void reset();
    // 16-byte aligned; null for a size beyond kMaxUsed or when out of memory.
    void *alloc(uint32_t size);
    vyrArena() = default;
    vyrArena(const vyrArena &) = delete;
    vyrArena &operator=(const vyrArena &) = delete;
    ~vyrArena();
};

// Rays cast through a thread's context, for the ray counters of the image
// samplers: every intersect() counts as a bounce ray; the default module
// adds the rays of the paths it traces.
struct vyrRay_counts {
    uint64_t camera = 0;
    uint64_t bounce = 0;
    uint64_t shadow = 0;
};

struct vyrRay_context {
    static constexpr uint64_t kRayBytes = 512;
    // Rays a context hands out at once; a caller that never gives rays back
    // gets null instead of eating memory.
    static constexpr uint64_t kMaxRays = 4096;

    vyrRandom *random = nullptr;
    uint32_t sample = 0;
    // Bytes of rays handed out: new_ray adds 512 per ray; callers give them
    // back by lowering it by 512 per ray.
    uint64_t ray_mark = 0;
    vyrArena arena;
    uint32_t sample_counter = 0;
    // Storage of the handed-out rays; slots are reused once the mark drops.
    std::deque<vyrRay> rays;
    vyrRay_counts counts;
};

// Distance a ray leaving a surface point skips (its min_dist) so that it
// does not meet that surface again; grows with the size of the coordinates.
double vyr_ray_offset(const vyrVector &point);

// The calling thread's context (created on first use).
vyrRay_context *vyr_ray_context();
// The next random value for the ray (its context, else the thread's).
float vyr_ray_random(vyrRay *ray);
// Clears the per-sample counter and reseeds the generator.
void vyr_ray_sample_begin(vyrRay *ray, uint32_t seed);
