// A still render of a scene: a set number of passes at one seed, each of
// which must run, then the frame, which must be there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "vyrrender/pt/ptrenderer.h"

namespace ptstill {

inline vyr::pt::FloatFrame render(const vyr::pt::SceneDesc &scene, int passes, int width, int height, uint32_t seed,
                                  int maxDepth)
{
    vyr::pt::RenderSettings settings;
    settings.interactive = false;
    settings.seed = seed;
    settings.maxDepth = maxDepth;
    vyr::pt::Renderer r(settings);
    r.setResolution(width, height);
    r.setScene(scene);
    for (int i = 0; i < passes; ++i)
        EXPECT_TRUE(r.renderPass());
    vyr::pt::FloatFrame f;
    EXPECT_TRUE(r.takeFrame(f));
    return f;
}

}  // namespace ptstill
