/*
 * Gives each thread its own ray context with a random generator, and implements the arena that
 * hands out short-lived memory. The arena bumps through a linked list of blocks, newest at the
 * head; save packs the position into one number and restore frees back to it. Memory handed out
 * after a mark is gone once that mark is restored.
 */
#include "vyrrender/render/vyrraycontext.h"

#include <algorithm>
#include <new>

#include "vyrrender/pt/ptsampler.h"

namespace {

constexpr uint32_t kAlign = 16;
constexpr uint32_t kBlockBytes = 64 * 1024;
constexpr uint32_t kUsedBits = 20;
constexpr uint32_t kUsedMask = (1u << kUsedBits) - 1;

// The data starts right behind the header, so a header of another size would shift it off the
// 16-byte grid.
static_assert(sizeof(vyrArena_block) % kAlign == 0, "block data must stay aligned");
static_assert(kBlockBytes <= vyrArena::kMaxUsed, "a block's used size must fit a mark");

class PcgRandom final : public vyrRandom {
public:
    float next() override { return m_rng.uniform(); }
    uint32_t next_bits() override { return m_rng.next(); }
    void reseed(uint32_t seed) override { m_rng = vyr::pt::Rng(seed, 0, 0); }

private:
    vyr::pt::Rng m_rng;
};

// The context points at its sibling generator; a copy would still draw from the original's, so
// copying is deleted.
struct ThreadContext {
    ThreadContext() { context.random = &random; }
    ThreadContext(const ThreadContext &) = delete;
    ThreadContext &operator=(const ThreadContext &) = delete;

    PcgRandom random;
    vyrRay_context context;
};

char *dataOf(vyrArena_block *block) { return reinterpret_cast<char *>(block + 1); }

vyrArena_block *newBlock(uint32_t capacity)
{
    void *memory = vyr_malloc(sizeof(vyrArena_block) + capacity);
    if (!memory)
        return nullptr;
    auto *block = new (memory) vyrArena_block;
    block->capacity = capacity;
    return block;
}

vyrRay_context *contextOf(vyrRay *ray)
{
    return ray && ray->context ? ray->context : vyr_ray_context();
}

}  // namespace

vyrRandom::~vyrRandom() = default;

// The low 20 bits hold the head's used bytes, the rest `count`, the blocks below the head. With 32
// bytes used in a second block the mark is 1048608.
uint32_t vyrArena::save() const
{
    return count << kUsedBits | (head ? head->used & kUsedMask : 0u);
}

void vyrArena::restore(uint32_t mark)
{
    const uint32_t wanted = mark >> kUsedBits;
    if (wanted > count)
        return;
    while (count > wanted && head) {
        vyrArena_block *next = head->link;
        vyr_free(head);
        head = next;
        --count;
    }
    if (head)
        head->used = std::min(mark & kUsedMask, head->capacity);
}

// Mark 0 stands for an empty first block, so that block is kept for reuse and only later ones are
// freed.
void vyrArena::reset() { restore(0); }

void *vyrArena::alloc(uint32_t size)
{
    // Tested before rounding, which could otherwise wrap around for sizes near the 32-bit limit.
    if (size > kMaxUsed)
        return nullptr;
    // Size 20 becomes 32, and size 0 becomes 16, so even empty requests get an address of their
    // own.
    const uint32_t rounded = (std::max(size, 1u) + kAlign - 1) & ~(kAlign - 1);
    if (rounded > kMaxUsed)
        return nullptr;
    if (!head || head->capacity - head->used < rounded) {
        // Keeps `count` within what a mark may carry.
        if (head && count >= kMaxCount)
            return nullptr;
        vyrArena_block *block = newBlock(std::max(rounded, kBlockBytes));
        if (!block)
            return nullptr;
        block->link = head;
        if (head)
            ++count;
        head = block;
    }
    void *out = dataOf(head) + head->used;
    head->used += rounded;
    return out;
}

vyrArena::~vyrArena()
{
    while (head) {
        vyrArena_block *next = head->link;
        vyr_free(head);
        head = next;
    }
    count = 0;
}

vyrRay_context *vyr_ray_context()
{
    thread_local ThreadContext t_context;
    return &t_context.context;
}

float vyr_ray_random(vyrRay *ray)
{
    vyrRay_context *context = contextOf(ray);
    return context->random ? context->random->next() : 0.5f;
}

// Reseeding makes a sample repeatable: the same seed gives the same draws.
void vyr_ray_sample_begin(vyrRay *ray, uint32_t seed)
{
    vyrRay_context *context = contextOf(ray);
    context->sample_counter = 0;
    if (context->random)
        context->random->reseed(seed);
}
