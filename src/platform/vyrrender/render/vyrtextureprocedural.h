// What the texture network compiles for a catalogue procedural or colour
// utility: the tracer's pattern, where it reads (its 3D mapping, or a
// colour parameter) and the colours its weight blends.
#pragma once

#include "vyrrender/math/vyrmath.h"
#include "vyrrender/pt/shading/pttexprogram.h"

struct vyrShader;

struct vyrProcedural_desc {
    vyr::pt::Procedural proc;
    // A utility's colour parameter; null for a pattern on its 3D mapping.
    const char *colorInput = nullptr;
    vyr::pt::Placement3D placement;
    // On texture coordinates: the shader's 2D mapping (or, with legacy,
    // its "uvmap" entries) instead of the 3D one.
    bool planar = false, legacy = false;
    // The weight blends colors[0] (at 0) into colors[1] (at 1); where set,
    // `second`'s weight lays colors[2] over them. None: the pattern's own
    // colour.
    const char *colors[3] = {nullptr, nullptr, nullptr};
    vyrColor defaults[3];
    bool layered = false;
    // Where set, the weight scales this colour (black at 0) instead.
    const char *tint = nullptr;
    vyrColor tintDefault{1.f};
    // A gradient placed by the value of this input instead of a point.
    const char *byValue = nullptr;
    // Of the scene time alone (the animations): this value, no pattern.
    bool constant = false;
    vyr::pt::Vec4 value;
    vyr::pt::Procedural second;
};

// False where `shader` is none of the kinds the tracer computes; `time` is
// the scene's, in seconds.
bool vyr_procedural_of(const vyrShader *shader, vyrProcedural_desc &out, float time = 0.f);
// Where an animation is at `time`, 0..1: after its start and delay, through
// its duration once, repeated, or back and forth; eased by a curve other
// than 0 (smoothstep).
float vyr_animation_phase(const vyrShader *shader, float time);
