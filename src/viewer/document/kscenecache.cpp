/*
 * Runs two replaceable flush callbacks at shutdown, by default the cache library's own; an empty
 * callback is skipped, so either may be left out.
 */
#include "viewer/document/kscenecache.h"

#include <utility>

#include "vyrcache/vyrcache.h"

KSceneCache::KSceneCache()
    : KSceneCache(Flushes{[](const vyrScene *scene) { vyr::axfFlush(scene); }, [] { vyr::vdbFlush(); }})
{
}

KSceneCache::KSceneCache(Flushes flushes)
    : m_flushes(std::move(flushes))
{
}

KSceneCache::~KSceneCache() = default;

void KSceneCache::shutdown()
{
    if (m_flushes.axf)
        m_flushes.axf(scene());
    if (m_flushes.vdb)
        m_flushes.vdb();
}
