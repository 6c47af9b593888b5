// Which tiles of a frame no camera ray of can meet anything: their pixels
// show the backdrop without a ray traced.
#pragma once

#include <cstdint>
#include <vector>

namespace vyr::pt {

class CameraModel;
class World;

// For the frame of width x height pixels in square tiles of `span` pixels
// a side, row by row: 1 for a tile whose every camera ray misses the
// world's geometry and its shadow ground, else 0. Empty where no tile is
// known to (a camera other than a pinhole, geometry all round).
std::vector<uint8_t> clearTiles(const World &world, const CameraModel &camera, int width, int height, int span);

}  // namespace vyr::pt
