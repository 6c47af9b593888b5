// Image blocks whose every float tells pixel and channel apart, for the
// output tests of the library and the facade.
#pragma once

#include "vyrrender/vyroutput.h"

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

} // namespace testsupport
