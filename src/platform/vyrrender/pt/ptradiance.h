// What a camera ray sees, when the caller rather than the path integrator
// answers: a renderer with a radiance source hands every camera ray to it.
// Called on every worker at once.
#pragma once

#include <cstdint>
#include <memory>

#include "vyrrender/pt/shading/ptintegrator.h"

namespace vyr::pt {

class WorkerPool;

class RadianceSource {
public:
    virtual ~RadianceSource() = default;
    // Before each pass, on the renderer's thread: what the source works out
    // once for a world, which stays as it is while the pass runs; `pool`
    // is the renderer's, for work worth spreading.
    virtual void prepare(const std::shared_ptr<const World> &world, WorkerPool &pool) const
    {
        (void)world;
        (void)pool;
    }
    // `sample` is the renderer's sample index and `pixel` y * width + x, so
    // sources can seed their own generators deterministically.
    virtual PathResult trace(const World &world, const Ray &cameraRay, Rng &rng, RayCount &count, uint32_t sample,
                             uint32_t pixel) const = 0;
};

}  // namespace vyr::pt
