// What lies under a pixel: the pick result and the walk along the primary
// ray past pass-through surfaces.
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

struct vyrRT_pick {
    // The api's primary ray, left holding the accepted hit.
    vyrRay *ray = nullptr;
    vyrVector hit_point;
    double hit_distance = 0;
    // 0xFFFFFFFF when no hit was accepted.
    uint32_t object_id = 0xFFFFFFFFu;
    uint32_t material_id = 0xFFFFFFFFu;
    int32_t pick_extra = 0;
};

namespace vyrRT_picking {

// The primary intersection and 200 continuations.
constexpr int kMaxIntersections = 201;
enum : uint32_t { NO_CUTAWAY = 0x1 };

// Walks the ray through pixel (x, y) of the scene's current camera until a
// surface that does not let it pass; the caller holds the scene lock. When
// no fresh world is published for the ray's scene, one is built for the
// pick, and the calling thread keeps seeing it for what it asks of the hit
// until the next world is published. True when a hit was accepted.
bool pick(vyrRay *ray, int32_t x, int32_t y, uint32_t flags, vyrRT_pick &out);

} // namespace vyrRT_picking
