/*
 * Keeps the published trace world of each scene and lets threads read it cheaply. Publishing
 * changes the shared map under a mutex and raises the generation; a reader whose thread-local copy
 * matches both scene and generation skips the lock.
 */
#include "vyrrender/vyrtraceworld.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

// Published records by scene. Every change bumps the generation, so a
// thread's cached copy costs one atomic load per ray while nothing changes.
struct Table {
    std::mutex mutex;
    std::unordered_map<const vyrScene *, std::shared_ptr<const vyrTrace_world>> worlds;
    std::atomic<uint64_t> generation{1};
};

Table &table()
{
    static Table instance;
    return instance;
}

struct ThreadCache {
    const vyrScene *scene = nullptr;
    // The shared counter starts at 1, so a fresh cache never matches.
    uint64_t generation = 0;
    std::shared_ptr<const vyrTrace_world> world;
};

thread_local ThreadCache t_cache;

const std::shared_ptr<const vyrTrace_world> &cached(vyrScene *scene)
{
    Table &t = table();
    const uint64_t generation = t.generation.load(std::memory_order_acquire);
    if (t_cache.scene == scene && t_cache.generation == generation)
        return t_cache.world;
    std::shared_ptr<const vyrTrace_world> found;
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // Read again under the lock, so the number belongs to the record found with it.
        seen = t.generation.load(std::memory_order_relaxed);
        auto it = t.worlds.find(scene);
        if (it != t.worlds.end())
            found = it->second;
    }
    t_cache.scene = scene;
    t_cache.generation = seen;
    t_cache.world = std::move(found);
    return t_cache.world;
}

}  // namespace

void vyr_scene_set_trace_world(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world)
{
    if (!scene)
        return;
    Table &t = table();
    // Declared outside the locked block, so that a last reference is destroyed after the mutex is
    // released.
    std::shared_ptr<const vyrTrace_world> previous;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.worlds.find(scene);
        if (it != t.worlds.end()) {
            previous = std::move(it->second);
            if (!world)
                t.worlds.erase(it);
        }
        if (world)
            t.worlds[scene] = std::move(world);
        t.generation.fetch_add(1, std::memory_order_release);
    }
    // The calling thread's cache would keep the old record alive.
    if (t_cache.scene == scene)
        t_cache = ThreadCache();
}

std::shared_ptr<const vyrTrace_world> vyr_scene_trace_world(vyrScene *scene)
{
    return scene ? cached(scene) : nullptr;
}

// The pointer is borrowed from this thread's cache: a later lookup or publication on the same
// thread can release the record.
const vyrTrace_world *vyr_scene_trace_world_peek(vyrScene *scene)
{
    return scene ? cached(scene).get() : nullptr;
}
