// What a camera ray sees, when the caller rather than the path integrator
// answers: a renderer with a radiance source hands every camera ray to it.
// Called on every worker at once.
#pragma once

#include <cstdint>

#include "vyrrender/pt/shading/ptintegrator.h"

namespace vyr::pt {

class RadianceSource {
public:
    virtual ~RadianceSource() = default;
    // `sample` is the renderer's sample index and `pixel` y * width + x, so
    // sources can seed their own generators deterministically.
    virtual PathResult trace(const World &world, const Ray &cameraRay, Rng &rng, RayCount &count, uint32_t sample,
                             uint32_t pixel) const = 0;
};

}  // namespace vyr::pt
