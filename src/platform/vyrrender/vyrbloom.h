// Glare of the old image effects: light above the display white spreads
// into a Gaussian halo, then the corners are darkened towards a colour.
#pragma once

#include <vector>

#include "vyrrender/vyrmath.h"

struct vyrBloom_params {
    // Standard deviation of the halo in pixels; 0 or below spreads nothing.
    float radius = 4.0f;
    // Share of the bright light that goes into the halo, clamped to [0, 1].
    float intensity = 0.5f;
    // Only the part of a channel above this value blooms.
    float threshold = 1.0f;
    float vignetting_intensity = 0.0f;
    vyrColor vignetting_color{0.0f, 0.0f, 0.0f};
};

// In place over `channels` floats per pixel, of which the first three are
// colour. The halo takes its light from the bright pixels, so the image's
// total light is kept (the halo reflects at the borders).
void vyr_bloom_apply(std::vector<float> &pixels, int width, int height, int channels, const vyrBloom_params &params);
