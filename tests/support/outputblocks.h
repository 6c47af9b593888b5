// Image blocks whose every float tells pixel and channel apart, for the
// output tests of the library and the facade.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vyrrender/images/vyrimageio.h"
#include "vyrrender/images/vyroutput.h"

namespace testsupport {

inline float blockSample(int x, int y, int c) { return float(x) + 0.01f * float(y) + 100.0f * float(c); }

inline vyrOutput_block_ptr sampleBlock(int x0, int y0, int w, int h, int floats)
{
    vyrOutput_block_ptr block(vyr_output_block_new(x0, y0, w, h, floats));
    float *p = vyr_output_block_pixels(block.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < floats; ++c)
                *p++ = blockSample(x0 + x, y0 + y, c);
    return block;
}

// The image file holds, from its first channel on, `channels` sample
// channels starting at `first` over a w x h frame.
inline ::testing::AssertionResult imageHoldsSamples(const std::string &file, int w, int h, int first, int channels,
                                                    float tolerance)
{
    vyrImage_data image;
    if (!vyr_image_load(file, image))
        return ::testing::AssertionFailure() << file << " does not load";
    if (image.width != w || image.height != h || image.channels < channels)
        return ::testing::AssertionFailure() << file << " is " << image.width << "x" << image.height << " with "
                                             << image.channels << " channels";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const float got = image.pixels[(size_t(y) * w + x) * image.channels + c];
                const float want = blockSample(x, y, first + c);
                if (!(std::abs(got - want) <= tolerance))
                    return ::testing::AssertionFailure() << file << " " << x << "," << y << " channel " << c << ": "
                                                         << got << " instead of " << want;
            }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
