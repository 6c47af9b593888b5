/*
 * Keeps parsed material files in one process-wide map keyed by scene and path, guarded by a mutex.
 * axfLoad looks there first and reads the file only on a miss, and axfFlush removes a scene's
 * entries. The volume side is just an atomic call counter.
 */
#include "vyrcache/vyrcache.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "vyrcache/axfcontainer.h"

namespace vyr {

namespace {

using Key = std::pair<const vyrScene *, std::string>;

struct AxfCache {
    std::mutex mutex;
    std::map<Key, std::shared_ptr<const axfData>> entries;
};

AxfCache &axfCache()
{
    static AxfCache cache;
    return cache;
}

std::atomic<long> g_vdbFlushes{0};
static_assert(std::atomic<long>::is_always_lock_free);

std::shared_ptr<const axfData> readContainer(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    // One byte past the cap tells an oversized file from a full one.
    std::string bytes(kAxfContainerMaxBytes + 1, '\0');
    in.read(&bytes[0], std::streamsize(bytes.size()));
    // A file over the cap yields 4097 bytes here, which parseAxfContainer refuses by size.
    bytes.resize(size_t(in.gcount()));
    auto data = std::make_shared<axfData>();
    if (!parseAxfContainer(bytes.data(), bytes.size(), *data))
        return nullptr;
    return data;
}

} // namespace

std::shared_ptr<const axfData> axfLoad(const vyrScene *scene, const char *path)
{
    if (!path || !*path)
        return nullptr;
    Key key(scene, path);
    AxfCache &cache = axfCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto found = cache.entries.find(key);
        if (found != cache.entries.end())
            return found->second;
    }
    // Read outside the lock; the first reader to finish is the one kept.
    std::shared_ptr<const axfData> data = readContainer(key.second);
    // Failures are not cached, so a file that appears later is found by the next call.
    if (!data)
        return nullptr;
    std::lock_guard<std::mutex> lock(cache.mutex);
    // If another thread stored the key meanwhile, emplace keeps that entry and returns it, so both
    // callers share one pointer.
    return cache.entries.emplace(std::move(key), std::move(data)).first->second;
}

void axfFlush(const vyrScene *scene)
{
    AxfCache &cache = axfCache();
    // Declared before the lock so that it is destroyed after it: the data is freed with the mutex
    // already released.
    std::map<Key, std::shared_ptr<const axfData>> dropped;
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        if (it->first.first == scene) {
            // The iterator moves on before extract takes its node out of the map.
            dropped.insert(cache.entries.extract(it++));
        } else {
            ++it;
        }
    }
}

void vdbFlush()
{
    g_vdbFlushes.fetch_add(1);
}

long vdbFlushCount()
{
    return g_vdbFlushes.load();
}

} // namespace vyr
