// A CPU program state over a small block of pixels, and a scalar
// double-precision reference of every pixel function.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "kscene/fuse/cpubuilder.h"
#include "kscene/fuse/fusegraph.h"
#include "support/testsupport.h"
#include "vyrrender/scene/vyrscenedb.h"

namespace cputest {

using vyr::fuse::BlockLayer;
using vyr::fuse::CpuBuilder;
using vyr::fuse::CpuProgram;
using vyr::fuse::CpuProgramState;
using vyr::fuse::Graph;
using vyr::fuse::ImageBlock;

// Lets a unique_ptr release the scene through the library's own delete function.
struct SceneDelete {
    void operator()(vyrScene *scene) const { vyr_scene_delete(scene); }
};

struct Rgba {
    double c[4];
};

// A width x height image of `channels` floats per pixel with varied values,
// some negative and some above 1.
class Pixels : public testing::Test {
protected:
    void make(int width, int height, int channels = 4)
    {
        m_width = width;
        m_height = height;
        m_channels = channels;
        m_data.resize(size_t(width) * size_t(height) * size_t(channels));
        // The values run from -0.15 to just under 2.15. The first is -0.10, the second 0.27, and
        // the seventh reaches 2.12 before the sequence wraps around.
        for (size_t i = 0; i < m_data.size(); ++i)
            m_data[i] = float(std::fmod(double(i) * 0.37 + 0.05, 2.3)) - 0.15f;
        // Programs write their result over m_data, so the input is kept apart for the reference.
        m_original = m_data;
        m_state = std::make_unique<CpuProgramState>();
        m_state->setScene(m_scene.get());
        m_state->setChannelCount(channels);
        m_state->setImageSize(width, height);
    }

    // The block points straight into m_data and is valid only until the next make resizes it.
    ImageBlock whole() { return ImageBlock{0, 0, m_width, m_height, m_data.data()}; }

    std::unique_ptr<CpuProgram> build(Graph &graph)
    {
        CpuBuilder builder(m_state.get());
        return builder.buildCpu(graph);
    }

    // The offset is the first channel of the layer to read. With a count of 3 the alpha is taken
    // as 1, whatever the image holds there.
    Rgba original(int x, int y, int offset = 0, int count = 4) const
    {
        const float *p = &m_original[(size_t(y) * size_t(m_width) + size_t(x)) * size_t(m_channels) + size_t(offset)];
        return Rgba{{p[0], p[1], p[2], count == 4 ? p[3] : 1.0}};
    }
    float result(int x, int y, int c) const
    {
        return m_data[(size_t(y) * size_t(m_width) + size_t(x)) * size_t(m_channels) + size_t(c)];
    }

    // Every pixel of the result against fn(original, u, v), 1e-5 relative.
    void expectPixels(const std::function<Rgba(const Rgba &, double, double)> &fn, int offset = 0, int count = 4)
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                // u and v are taken at pixel centres: in an image 37 wide, the first pixel has u =
                // 0.5 / 37. The tolerance is absolute up to 1 and relative above it.
                const Rgba want = fn(original(x, y, offset, count), (x + 0.5) / m_width, (y + 0.5) / m_height);
                for (int c = 0; c < (count == 4 ? 4 : 3); ++c)
                    ASSERT_NEAR(result(x, y, offset + c), want.c[c], 1e-5 * std::max(1.0, std::fabs(want.c[c])))
                        << "pixel " << x << "," << y << " channel " << c;
            }
    }

    // Declared before the state, so it is destroyed after the state that was given its pointer.
    std::unique_ptr<vyrScene, SceneDelete> m_scene{vyr_scene_new()};
    std::unique_ptr<CpuProgramState> m_state;
    std::vector<float> m_data, m_original;
    int m_width = 0, m_height = 0, m_channels = 0;
};

} // namespace cputest
