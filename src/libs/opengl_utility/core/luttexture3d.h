// A 3-D colour lookup table on the GPU: RGB texels, linear filtering,
// clamped to the edge in all three directions.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

struct LutTexture3D {
    GLuint id = 0;
    int width = 0;
    int height = 0;
    int depth = 0;

    LutTexture3D() = default;
    ~LutTexture3D() { release(); }
    LutTexture3D(const LutTexture3D &) = delete;
    LutTexture3D &operator=(const LutTexture3D &) = delete;

    // Replaces any old table with width x height x depth RGB texels, red
    // varying fastest; false when GL reports an error.
    bool upload(int width, int height, int depth, const float *rgb);
    bool upload(int width, int height, int depth, const unsigned char *rgb);
    // Deletes the GL texture; the name becomes 0.
    void release();

private:
    bool create(int width, int height, int depth, GLint internalFormat, GLenum type, const void *rgb);
};
