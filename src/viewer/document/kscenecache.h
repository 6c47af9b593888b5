// The engine module that empties the cache library's caches when the engine
// shuts down: the scene's measured-material data first, then the volumes.
// It keeps no chunk in the scene file.
#pragma once

#include <functional>

#include "kscene/engine/krtmodule.h"

class KSceneCache : public KRTModule {
public:
    struct Flushes {
        std::function<void(const vyrScene *)> axf;
        std::function<void()> vdb;
    };

    // The cache library's own flushes.
    KSceneCache();
    explicit KSceneCache(Flushes flushes);
    ~KSceneCache() override;

    int32_t id() const override { return 7000; }
    const char *name() const override { return "cache"; }
    void shutdown() override;

private:
    Flushes m_flushes;
};
