// Per-object texture-space transforms, computed once per hit object and
// kept for the life of the mapping. The base of the texture mappings.
//
// lookup may be called from any render thread: a spin lock guards the
// table, held only while one missing entry is computed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

// A texture-space transform with its inverse and 1 / its largest scale.
struct vyrMapping_transform {
    vyrMatrix transform;
    vyrMatrix inverse;
    float inv_scale = 1.f;
};

// Sets the three fields from m and returns inv_scale. A matrix without
// scale (largest scale factor 0) gets inv_scale 1.
float vyr_mapping_transform_set(vyrMapping_transform &t, const vyrMatrix &m);

class vyr_texture_space_cache {
public:
    vyr_texture_space_cache() = default;
    vyr_texture_space_cache(const vyr_texture_space_cache &) = delete;
    vyr_texture_space_cache &operator=(const vyr_texture_space_cache &) = delete;
    virtual ~vyr_texture_space_cache();

    // The transform for the hit item (null for none), computed on first
    // use. The reference stays valid while the mapping lives (when memory
    // runs out, until the same thread's next uncached lookup).
    const vyrMapping_transform &lookup(const vyrObject *item);

    // Mappings live in the render library's memory.
    static void *operator new(size_t size) noexcept;
    static void operator delete(void *p) noexcept;

protected:
    // Called with the lock held.
    virtual void compute(const vyrObject *item, vyrMapping_transform &out) = 0;

private:
    struct Node {
        Node *next;
        vyrMapping_transform payload;
        uint32_t key;
        uint8_t has_next;
    };
    class SpinLock;

    static constexpr uint32_t kBuckets = 64;
    Node *m_buckets[kBuckets] = {};
    std::atomic<uint32_t> m_lock{0};
};
