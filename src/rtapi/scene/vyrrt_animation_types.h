// What the library's animation records do when evaluated: each installer
// name stands for one kind of animation whose settings are entries of the
// item ("start", "duration", "animation_flags", "target" and the kind's own).
#pragma once

#include <cstdint>

#include "vyrrender/scene/vyrscene.h"

struct vyr_animation_state;

// Bits of an animation's flag byte ("animation_flags").
enum : uint8_t {
    VYR_ANIMATION_DISABLED = 0x3,
    VYR_ANIMATION_PIVOT = 0x4,
};

// Start time and duration in seconds; 0 when the item does not say.
float vyr_animation_start(const vyrAnimation *animation);
float vyr_animation_duration(const vyrAnimation *animation);
uint8_t vyr_animation_flags(const vyrAnimation *animation);
// The id of the group item the animation refers to ("target"), 0xFFFFFFFF
// when none; setting it writes the entry.
uint32_t vyr_animation_target_id(const vyrAnimation *animation);
void vyr_animation_target_id_set(vyrAnimation *animation, uint32_t id);

// False for an installer that is no animation kind of the library or whose
// settings are unusable.
bool vyr_animation_initialise(vyrScene *scene, vyrAnimation *animation);
// Writes the animation's transform at state.time into state.transform;
// false (state unchanged) when it has none to give.
bool vyr_animation_evaluate(vyrScene *scene, vyrAnimation *animation, vyr_animation_state &state);
// Nonzero when the transform replaces the accumulated motion.
int vyr_animation_absolute(const vyrAnimation *animation);
