// An image a material shows on its surface, addressed by texture
// coordinates, with its mip levels.
#pragma once

#include <vector>

#include "vyrrender/math/vyrmath.h"

namespace vyr::pt {

struct Texture {
    int width = 0;
    int height = 0;
    // width x height x 3 floats, linear RGB, top row first.
    std::vector<float> rgb;
    // width x height coverages, top row first; empty where the image is
    // opaque throughout.
    std::vector<float> alpha;
    // Each half the size of the one before (rounded down, at least 1), down
    // to 1 x 1; made by buildMips().
    struct Level {
        int width = 0, height = 0;
        std::vector<float> rgb, alpha;
    };
    std::vector<Level> mips;
    // Decoded from sRGB-encoded file values (data such as normal maps reads
    // the encoded values back).
    bool srgb = false;

    bool valid() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3; }
    void buildMips();
    // Bilinear, wrapping in both directions; v = 0 is the bottom row. Black
    // for an invalid texture or non-finite coordinates.
    vyrColor sample(float u, float v) const;
    // Bilinear in the mip level whose texels match `footprint` best (the
    // width a sample stands for, in repeats of the image); wrapping or
    // clamped to the edge per direction.
    vyrColor sample(float u, float v, float footprint, bool wrapU, bool wrapV) const;
    // The same, and the colour's slopes along u and v in the same level
    // (of the bilinear patch; none across a clamped edge).
    vyrColor sample(float u, float v, float footprint, bool wrapU, bool wrapV, vyrColor &slopeU,
                    vyrColor &slopeV) const;
    bool hasAlpha() const { return alpha.size() == size_t(width) * size_t(height) && !alpha.empty(); }
    // The coverage as sample() filters the colour: 1 without alpha.
    float sampleAlpha(float u, float v, float footprint, bool wrapU, bool wrapV) const;
};

}  // namespace vyr::pt
