// Diagnostic dump of a ray hit: the hit object, its transforms, the groups
// on its path and the world-to-texture transform, sent as one critical
// message.
#pragma once

#include <vector>

#include "vyrrender/scene/vyrscene.h"

// What a ray hit: the object (or none) and the groups from the object's
// group outward.
struct vyrHit_record {
    const vyrObject *object = nullptr;
    std::vector<const vyrGroup *> path;
};

void vyr_hit_print(const vyrHit_record &hit, const vyrMatrix &world_to_texture);
