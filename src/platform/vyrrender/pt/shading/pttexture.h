// An image a material shows on its surface, addressed by the mesh's texture
// coordinates.
#pragma once

#include <vector>

#include "vyrrender/math/vyrmath.h"

namespace vyr::pt {

struct Texture {
    int width = 0;
    int height = 0;
    // width x height x 3 floats, linear RGB, top row first.
    std::vector<float> rgb;

    bool valid() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3; }
    // Bilinear, wrapping in both directions; v = 0 is the bottom row. Black
    // for an invalid texture or non-finite coordinates.
    vyrColor sample(float u, float v) const;
};

}  // namespace vyr::pt
