/*
 * Holds, per scene, the record of the world that rays trace, and hands it to threads at little
 * cost. Publishing and withdrawing change one mutex-guarded table and bump a generation shared by
 * all scenes; a thread takes the lock only when its cached scene or generation no longer matches.
 * Two thread-local records can stand before the published one: a live scope's override, then the
 * kept record, which lasts until the generation moves. The getter that returns a shared reference
 * skips the kept record, while the peek honours it.
 */
#include "vyrrender/render/vyrtraceworld.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "vyrrender/render/vyrscenetopt.h"

namespace {

// Published records by scene. Every change bumps the generation, so a
// thread's cached copy costs one atomic load per ray while nothing changes.
struct Published {
    std::shared_ptr<const vyrTrace_world> record;
    // Set without a generation bump, so rays go on tracing the record; publishing again clears it.
    bool stale = false;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<const vyrScene *, Published> worlds;
    std::atomic<uint64_t> generation{1};
};

Table &table()
{
    static Table instance;
    return instance;
}

// Remembers one scene at a time: a thread that alternates between two scenes takes the table's
// lock at each switch.
struct ThreadCache {
    const vyrScene *scene = nullptr;
    uint64_t generation = 0;
    std::shared_ptr<const vyrTrace_world> world;
};

thread_local ThreadCache t_cache;

// A scope's record for one scene on this thread.
struct Override {
    const vyrScene *scene = nullptr;
    std::shared_ptr<const vyrTrace_world> world;
};

thread_local Override t_override;

// A record this thread keeps for one scene while the published ones stay
// as they were.
struct Kept {
    const vyrScene *scene = nullptr;
    uint64_t generation = 0;
    std::shared_ptr<const vyrTrace_world> world;
};

thread_local Kept t_kept;

// The published record, through the thread's cache.
const std::shared_ptr<const vyrTrace_world> &published(vyrScene *scene)
{
    Table &t = table();
    const uint64_t generation = t.generation.load(std::memory_order_acquire);
    if (t_cache.scene == scene && t_cache.generation == generation)
        return t_cache.world;
    std::shared_ptr<const vyrTrace_world> found;
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // Read again under the lock, where writers bump it, so the number belongs to the record
        // found. If the first load gave 5 and a publish made it 6 meanwhile, storing 5 would force
        // a needless second lookup.
        seen = t.generation.load(std::memory_order_relaxed);
        auto it = t.worlds.find(scene);
        if (it != t.worlds.end())
            found = it->second.record;
    }
    t_cache.scene = scene;
    t_cache.generation = seen;
    // A null result is cached too, so a scene without a record doesn't take the lock for every
    // ray.
    t_cache.world = std::move(found);
    return t_cache.world;
}

const std::shared_ptr<const vyrTrace_world> &cached(vyrScene *scene)
{
    if (t_override.scene == scene)
        return t_override.world;
    if (t_kept.scene == scene) {
        // The counter covers all scenes, so a publish for another scene ends the kept record as
        // well.
        if (t_kept.generation == table().generation.load(std::memory_order_acquire))
            return t_kept.world;
        t_kept = Kept();
    }
    return published(scene);
}

}  // namespace

void vyr_scene_set_trace_world(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world)
{
    if (!scene)
        return;
    Table &t = table();
    // Declared outside the locked block: if this is the last reference, the old world is destroyed
    // after the mutex is released.
    std::shared_ptr<const vyrTrace_world> previous;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.worlds.find(scene);
        if (it != t.worlds.end()) {
            previous = std::move(it->second.record);
            if (!world)
                t.worlds.erase(it);
        }
        if (world)
            t.worlds[scene] = {std::move(world), false};
        t.generation.fetch_add(1, std::memory_order_release);
    }
    // The calling thread's cache would keep the old record alive.
    if (t_cache.scene == scene)
        t_cache = ThreadCache();
}

void vyr_scene_trace_world_keep(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world)
{
    if (!scene || !world) {
        t_kept = Kept();
        return;
    }
    t_kept.scene = scene;
    // The caller's record is tied to the generation of this moment; keep it after publishing, not
    // before, or the publish ends it at once.
    t_kept.generation = table().generation.load(std::memory_order_acquire);
    t_kept.world = std::move(world);
}

std::shared_ptr<const vyrTrace_world> vyr_scene_trace_world(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    return t_override.scene == scene ? t_override.world : published(scene);
}

const vyrTrace_world *vyr_scene_trace_world_peek(vyrScene *scene)
{
    return scene ? cached(scene).get() : nullptr;
}

void vyr_trace_world_take_mean(vyrTrace_world &records, const vyr::pt::World &world)
{
    const vyr::pt::Vec3 mean = world.environment().mean();
    records.environment_mean = vyrColor(mean.x, mean.y, mean.z);
}

void vyr_scene_trace_world_mark_stale(vyrScene *scene)
{
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.worlds.find(scene);
    if (it != t.worlds.end())
        it->second.stale = true;
}

bool vyr_scene_trace_world_stale(vyrScene *scene)
{
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.worlds.find(scene);
    return it != t.worlds.end() && it->second.stale;
}

std::shared_ptr<const vyrTrace_world> vyr_scene_trace_world_fresh(vyrScene *scene)
{
    if (!scene)
        return nullptr;
    // Not the kept record: it may be older than the scene is now.
    std::shared_ptr<const vyrTrace_world> current = vyr_scene_trace_world(scene);
    if (current && current->world && !vyr_scene_trace_world_stale(scene))
        return current;
    auto records = std::make_shared<vyrTrace_world>();
    const vyr::pt::SceneDesc desc = vyr_scene_to_pt(scene, 0, 0, records.get());
    auto world = std::make_shared<vyr::pt::World>();
    world->setScene(desc);
    // Needs the world after setScene, and before the move below empties the local pointer.
    vyr_trace_world_take_mean(*records, *world);
    records->keep = std::move(world);
    records->world = records->keep.get();
    return records;
}

vyrTrace_world_scope::vyrTrace_world_scope(vyrScene *scene, std::shared_ptr<const vyrTrace_world> world)
    : m_previousScene(t_override.scene), m_previous(t_override.world)
{
    // With a null argument the override stays as it was, so an enclosing scope's record remains in
    // force and the destructor restores the same values.
    if (!scene || !world)
        return;
    t_override.scene = scene;
    t_override.world = std::move(world);
}

// Puts back what the constructor saved, so nested scopes must end in reverse order and on the
// thread that made them.
vyrTrace_world_scope::~vyrTrace_world_scope()
{
    t_override.scene = m_previousScene;
    t_override.world = std::move(m_previous);
}
