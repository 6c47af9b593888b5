/*
 * Finds shared GL geometries by key space and id through weak pointers. Inserting under an
 * existing key replaces the entry, while contains and find drop one whose geometry is gone, so
 * even a lookup can change the map.
 */
#include "libs/opengl_utility/core/geometrycache.h"

GeometryCache &GeometryCache::instance()
{
    static GeometryCache cache;
    return cache;
}

bool GeometryCache::contains(int id, KeySpace space)
{
    auto it = map_.find(key(id, space));
    if (it == map_.end())
        return false;
    if (it->expired()) {
        map_.remove(key(id, space));
        return false;
    }
    return true;
}

std::shared_ptr<IGLGeometry> GeometryCache::find(int id, KeySpace space)
{
    auto it = map_.find(key(id, space));
    std::shared_ptr<IGLGeometry> g = it == map_.end() ? nullptr : it->lock();
    if (!g)
        map_.remove(key(id, space));
    return g;
}

void GeometryCache::insert(const std::shared_ptr<IGLGeometry> &g, int id, KeySpace space)
{
    map_.insert(key(id, space), g);
}

void GeometryCache::removeExpired()
{
    // Erasing returns the next iterator, so the loop never advances from a removed entry.
    for (auto it = map_.begin(); it != map_.end();)
        it = it->expired() ? map_.erase(it) : std::next(it);
}
