// Evaluation of the animations attached to groups, instances and the active
// camera into transforms, and the choice of the active one among several
// animations of one kind. No locking: the callers serialise access to the
// scene (the render thread evaluates inside a batch under the scene lock).
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

// Built by the caller; each animation's evaluation reads and writes
// `transform`.
struct vyr_animation_state {
    vyrMatrix transform;
    float time = 0.f;
    // Handed to each object's update and restored after it.
    float factor = 1.f;
    float aux = -1.f;
    int32_t mask = 0;
};

// Group flag: the group's own item list carries animations.
enum : uint32_t {
    VYR_GROUP_ANIMATED = 0x10,
};

// A (the candidate) over B (the current choice) at `time`.
bool vyr_animation_interval_prefer(float start_a, float duration_a, float start_b, float duration_b, float time);
// True when the animation is the one of its kind chosen on its target.
bool vyr_animation_is_active(const vyrAnimation *animation, float time);

// Accumulates the enabled animations of `items` (up to `stop`) onto M and
// gives their pivot part in P.
void vyr_animation_chain_eval(vyrMatrix &m, vyrMatrix &p, vyrScene *scene, vyr_animation_state &state,
                              const vyrMatrix &reference, vyrGroup_item *items, const vyrGroup_item *stop);
// Pushes the animated transforms of the group and everything below it into
// the instances (parent transform W, parent pivot V, reference R).
bool vyr_group_motion_apply(vyrScene *scene, vyrGroup *group, const vyrMatrix &w, const vyrMatrix &v,
                            const vyrMatrix &r, vyr_animation_state &state);
// Places the active camera by its animations; null without one.
vyrCamera *vyr_camera_animate(vyrScene *scene, vyrGroup *group, vyr_animation_state &state);

void vyr_group_chain_transforms(vyrScene *scene, vyrGroup *group, const vyrGroup_item *stop, vyrMatrix &wa,
                                vyrMatrix &wb, vyrMatrix &wc, vyr_animation_state &state);
// Position mode 0: the origin, 1: the item's local centre; others leave
// `position` as it is.
void vyr_group_item_world_transform(vyrMatrix &out, vyrScene *scene, vyrGroup_item *item,
                                    const vyrGroup_item *stop, vyrVector &position, float time,
                                    int position_mode);
// Centre of the world bounds of the item's group contents.
void vyr_group_bounds_center(vyrVector &out, const vyrGroup_item *item);
