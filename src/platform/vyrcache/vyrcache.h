// The cache library: measured-material data loaded once per scene and path
// and shared while cached, and the volume cache. The engine's scene-cache
// module empties both when the engine shuts down.
#pragma once

#include <memory>

struct vyrScene;

namespace vyr {

// What a measured-material file holds, as far as the material nodes read it.
struct axfData {
    // 0 SVBRDF, 1 car paint.
    int representation = 0;
    double widthMm = 0;
    double heightMm = 0;
    bool hasClearcoat = false;
    bool hasFlakes = false;
};

// The data of the file at `path` (UTF-8) for `scene`, read on the first call
// and the same pointer on later calls until `axfFlush` of that scene; null
// for a missing or unreadable file (see axfcontainer.h for what reads). The
// scene is a key only, never dereferenced. Any thread.
std::shared_ptr<const axfData> axfLoad(const vyrScene *scene, const char *path);

// Forgets every file cached for `scene`; holders keep their data.
void axfFlush(const vyrScene *scene);

// Empties the volume cache. The stand-in loads no volumes; the flush counts
// its calls so that the order of the shutdown can be seen.
void vdbFlush();
long vdbFlushCount();

} // namespace vyr
