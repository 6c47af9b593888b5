// Glare of the old image effects: light above the display white spreads
// into a Gaussian halo, the colour channels part towards the borders
// (chromatic aberration), then the corners are darkened towards a colour.
#pragma once

#include <vector>

#include "vyrrender/math/vyrmath.h"

struct vyrBloom_params {
    // Standard deviation of the halo in pixels; 0 or below spreads nothing.
    float radius = 4.0f;
    // Share of the bright light that goes into the halo, clamped to [0, 1].
    float intensity = 0.5f;
    // Only the part of a channel above this value blooms.
    float threshold = 1.0f;
    float vignetting_intensity = 0.0f;
    vyrColor vignetting_color{0.0f, 0.0f, 0.0f};
    // Each channel is magnified about the image centre by strength x its
    // colour component per cent: at the corners a channel moves that share
    // of the half diagonal outwards (negative: inwards). 0 leaves it alone.
    float ca_strength = 0.0f;
    vyrColor ca_color{1.0f, 0.1f, -0.5f};
};

// In place over `channels` floats per pixel, of which the first three are
// colour. The halo takes its light from the bright pixels, so the image's
// total light is kept (the halo reflects at the borders).
void vyr_bloom_apply(std::vector<float> &pixels, int width, int height, int channels, const vyrBloom_params &params);
