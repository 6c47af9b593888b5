// Per-thread state of the tracing interface: random numbers, the sample
// being traced, the rays handed out and a scratch arena.
#pragma once

#include <cstdint>
#include <deque>

#include "vyrrender/vyrscene.h"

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
    vyrArena_block *head = nullptr;
    uint32_t count = 0; // blocks after the head

    // Upper 12 bits the block count, lower 20 the head's used size.
    uint32_t save() const;
    void restore(uint32_t mark);
    // Frees every block but the first and empties it.
    void reset();
    void *alloc(uint32_t size);
    ~vyrArena();
};

struct vyrRay_context {
    static constexpr uint64_t kRayBytes = 512;

    vyrRandom *random = nullptr;
    uint32_t sample = 0;
    // Bytes of rays handed out: new_ray adds 512 per ray; callers give them
    // back by lowering it by 512 per ray.
    uint64_t ray_mark = 0;
    vyrArena arena;
    uint32_t sample_counter = 0;
    // Storage of the handed-out rays; slots are reused once the mark drops.
    std::deque<vyrRay> rays;
};

// The calling thread's context (created on first use).
vyrRay_context *vyr_ray_context();
// The next random value for the ray (its context, else the thread's).
float vyr_ray_random(vyrRay *ray);
// Clears the per-sample counter and reseeds the generator.
void vyr_ray_sample_begin(vyrRay *ray, uint32_t seed);
