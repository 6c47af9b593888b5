// Four adjacent pixels of one row on their way from a pin's mask through its
// falloff kernel to its brush painter. Lanes are plain arrays the compiler
// widens; every per-pixel formula runs over the four lanes.
#pragma once

#include <cstdint>

namespace vyr {
namespace hdri {

enum QuadFlag : int {
    QuadFullQuality = 16,
    QuadLocalCoordinates = 32,
    QuadLocalFrame = 64,
};

struct alignas(16) PixelQuad {
    int flags = 0;
    float azimuth[4];
    float cosAzimuth[4];
    float sinAzimuth[4];
    float inclination[4];
    float sinInclination[4];
    float cosInclination[4];
    // Local coordinates in the pin.
    float u[4];
    float v[4];
    // Change of the angle along the first tangent per azimuth and per
    // inclination, then of the angle along the second; times the footprint.
    float footprint[4][4];
    uint32_t mask[4];
    // The pixel direction along the pin centre and its two tangents.
    float frameCentre[4];
    float frameFirst[4];
    float frameSecond[4];
    float coverage[4];
    float red[4];
    float green[4];
    float blue[4];
};

} // namespace hdri
} // namespace vyr
