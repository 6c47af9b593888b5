/*
 * Finds the tiles of a frame that nothing in the scene can project into. Each part's bounding box,
 * and a flat box for the shadow ground, is projected to a pixel rectangle, turned into a range of
 * tiles and entered as four corner marks in a grid of differences. One pass over the grid then
 * sums the marks into counts, and a tile counted zero is clear. An empty result means that no tile
 * can be skipped.
 */
#include "vyrrender/pt/geometry/pttilecull.h"

#include <algorithm>
#include <cmath>

#include "vyrrender/pt/geometry/ptcamera.h"
#include "vyrrender/pt/geometry/ptworld.h"

namespace vyr::pt {

std::vector<uint8_t> clearTiles(const World &world, const CameraModel &camera, int width, int height, int span)
{
    // Pixels around a box's place: its rays are made in floats.
    constexpr double kMargin = 2.0;
    if (span <= 0 || width <= 0 || height <= 0)
        return {};
    std::vector<Bounds> boxes = world.accel().partBounds();
    // The shadow ground, where camera rays may meet it: a square (or the
    // disc in it) on its plane, grown a little for the floats of its test.
    const ShadowCatcher &ground = world.ground();
    if (ground.enabled()) {
        const Vec3 c = ground.centre();
        const float half = ground.halfSize();
        const float grow = 1e-4f * std::max({half, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)}) + 1e-6f;
        Bounds square;
        square.extend(Vec3(c.x - half - grow, c.y - grow, c.z - half - grow));
        square.extend(Vec3(c.x + half + grow, c.y + grow, c.z + half + grow));
        boxes.push_back(square);
    }
    // Rounded up, so a partial tile at the edge counts: 100 pixels in spans of 16 give 7 tiles.
    const int across = (width + span - 1) / span, down = (height + span - 1) / span;
    // +1 at a covered span's first tile, -1 past its last, summed below.
    std::vector<int> cover(size_t(across + 1) * size_t(down + 1), 0);
    for (const Bounds &box : boxes) {
        if (box.empty())
            continue;
        double rect[4];
        const CameraModel::Shows shows = camera.imageRect(box, rect);
        if (shows == CameraModel::Shows::Nowhere)
            continue;
        if (shows == CameraModel::Shows::Anywhere)
            return {};
        // Clamped while still a double, as a rectangle far off the image would overflow the int.
        // With a span of 16, pixel 35 is in tile 2 and pixel -3 gives -1.
        const auto tileOf = [&](double pixel, int count) {
            return int(std::clamp(std::floor(pixel / span), -1.0, double(count)));
        };
        const int tx0 = std::max(0, tileOf(rect[0] - kMargin, across)), tx1 = tileOf(rect[2] + kMargin, across);
        const int ty0 = std::max(0, tileOf(rect[1] - kMargin, down)), ty1 = tileOf(rect[3] + kMargin, down);
        if (tx1 < tx0 || ty1 < ty0 || tx0 >= across || ty0 >= down)
            continue;
        // Ends past the last covered tile. They can equal across or down, which is why the grid
        // has one more column and row than there are tiles.
        const int ex = std::min(tx1, across - 1) + 1, ey = std::min(ty1, down - 1) + 1;
        const size_t row = size_t(across + 1);
        cover[size_t(ty0) * row + size_t(tx0)] += 1;
        cover[size_t(ty0) * row + size_t(ex)] -= 1;
        cover[size_t(ey) * row + size_t(tx0)] -= 1;
        cover[size_t(ey) * row + size_t(ex)] += 1;
    }
    std::vector<uint8_t> clear(size_t(across) * size_t(down));
    const size_t row = size_t(across + 1);
    bool any = false;
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x) {
            const size_t at = size_t(y) * row + size_t(x);
            if (x > 0)
                cover[at] += cover[at - 1];
            // The counts to the left and above both hold the block diagonal to this tile, so it is
            // taken off once.
            if (y > 0)
                cover[at] += cover[at - row] - (x > 0 ? cover[at - row - 1] : 0);
            clear[size_t(y) * size_t(across) + size_t(x)] = cover[at] == 0;
            any |= cover[at] == 0;
        }
    if (!any)
        clear.clear();
    return clear;
}

}  // namespace vyr::pt
