// The grey checker image the textured benchmark scenes are measured with:
// 512 x 512 texels of 0.3 and 0.7 in squares of 32, with its mip levels,
// placed 8 repeats across at 30 degrees on the mesh's coordinates.
#pragma once

#include <cmath>
#include <memory>

#include "vyrrender/pt/shading/pttexprogram.h"
#include "vyrrender/pt/shading/pttexture.h"

namespace vyr::pt::bench {

inline std::shared_ptr<Texture> checkerImage()
{
    auto image = std::make_shared<Texture>();
    image->width = image->height = 512;
    image->rgb.resize(size_t(512) * 512 * 3);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < 3; ++c)
                image->rgb[(size_t(y) * 512 + size_t(x)) * 3 + size_t(c)] = ((x / 32 + y / 32) & 1) ? 0.7f : 0.3f;
    image->buildMips();
    return image;
}

inline Placement2D checkerPlacement()
{
    Placement2D placement;
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    placement.affine = {8 * c, -8 * s, 0.1f, 8 * s, 8 * c, 0.2f};
    placement.footprintScale = 8;
    return placement;
}

}  // namespace vyr::pt::bench
