/*
 * Keeps one computed mapping transform per object id in a chained hash table. lookup() searches
 * the bucket under a spin lock and, on a miss, has the derived class's compute() fill a new node,
 * which is then appended to the chain. Nodes stay in place once linked, so the returned reference
 * remains usable after the lock is released; the destructor frees them.
 */
#include "rtapi/geometry/vyrtexturespacecache.h"

#include <new>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define VYR_CPU_PAUSE() _mm_pause()
#elif defined(__aarch64__)
#define VYR_CPU_PAUSE() asm volatile("yield")
#else
#define VYR_CPU_PAUSE() ((void)0)
#endif

#include "rtapi/geometry/vyrmatrixops.h"

float vyr_mapping_transform_set(vyrMapping_transform &t, const vyrMatrix &m)
{
    t.transform = m;
    t.inverse = vyr_matrix_inverse_copy(m);
    const double scale = m.largest_scale_factor();
    // A collapsed transform has no meaningful inverse scale; 1 keeps users finite.
    t.inv_scale = scale > 0 ? float(1 / scale) : 1.f;
    return t.inv_scale;
}

// Test-and-set of bit 0, released on every path out of the scope.
class vyr_texture_space_cache::SpinLock {
public:
    explicit SpinLock(std::atomic<uint32_t> &word) : m_word(word)
    {
        // The old bit 0 tells whether another thread holds the lock. From the tenth failed attempt
        // on, each retry waits 50 pauses instead of 1.
        for (int attempts = 1; m_word.fetch_or(1u, std::memory_order_acquire) & 1u; ++attempts) {
            const int pauses = attempts < 10 ? 1 : 50;
            for (int i = 0; i < pauses; ++i)
                VYR_CPU_PAUSE();
        }
    }
    ~SpinLock() { m_word.store(0, std::memory_order_release); }
    SpinLock(const SpinLock &) = delete;
    SpinLock &operator=(const SpinLock &) = delete;

private:
    std::atomic<uint32_t> &m_word;
};

vyr_texture_space_cache::~vyr_texture_space_cache()
{
    for (Node *head : m_buckets) {
        while (head) {
            Node *next = head->has_next ? head->next : nullptr;
            head->~Node();
            vyr_free_aligned(head);
            head = next;
        }
    }
}

void *vyr_texture_space_cache::operator new(size_t size) noexcept
{
    return vyr_malloc(size);
}

void vyr_texture_space_cache::operator delete(void *p) noexcept
{
    vyr_free(p);
}

const vyrMapping_transform &vyr_texture_space_cache::lookup(const vyrObject *item)
{
    // Held during compute() too, so compute() must not call lookup() on the same cache: it would
    // spin forever.
    SpinLock lock(m_lock);
    const uint32_t key = item ? item->id : 0xFFFFFFFFu;
    // The mask reaches all buckets only if kBuckets is a power of two. Null items share the key
    // 0xFFFFFFFF.
    Node **link = &m_buckets[key & (kBuckets - 1)];
    Node *last = nullptr;
    for (Node *n = *link; n; n = n->has_next ? n->next : nullptr) {
        if (n->key == key)
            return n->payload;
        last = n;
    }
    void *memory = vyr_malloc_aligned(sizeof(Node), 16);
    if (!memory) {
        // Out of memory: answer this call uncached rather than fail it.
        static thread_local vyrMapping_transform uncached;
        // The thread's next uncached answer, from whichever mapping, overwrites this result.
        compute(item, uncached);
        return uncached;
    }
    Node *node = new (memory) Node{nullptr, {}, key, 0};
    try {
        // The node is not linked yet, so a throwing compute() leaves the chain as it was.
        compute(item, node->payload);
    } catch (...) {
        node->~Node();
        vyr_free_aligned(node);
        throw;
    }
    if (last) {
        last->next = node;
        last->has_next = 1;
    } else {
        *link = node;
    }
    return node->payload;
}
