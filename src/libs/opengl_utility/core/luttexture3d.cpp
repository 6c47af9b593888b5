/*
 * Builds a 3-D RGB texture from float or byte texels through one shared step that drops the old
 * texture first. Uploading, and releasing a filled table, need the GL context current.
 */
#include "libs/opengl_utility/core/luttexture3d.h"

bool LutTexture3D::upload(int w, int h, int d, const float *rgb)
{
    return create(w, h, d, GL_RGB32F, GL_FLOAT, rgb);
}

bool LutTexture3D::upload(int w, int h, int d, const unsigned char *rgb)
{
    return create(w, h, d, GL_RGB8, GL_UNSIGNED_BYTE, rgb);
}

bool LutTexture3D::create(int w, int h, int d, GLint internalFormat, GLenum type, const void *rgb)
{
    release();
    // Old errors are drained so that the final check reports this upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_3D, id);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The rows are tightly packed: 17 byte texels take 51 bytes, which an alignment of 4 would
    // read as 52.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, w, h, d, 0, GL_RGB, type, rgb);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_3D, 0);
    width = w;
    height = h;
    depth = d;
    return glGetError() == GL_NO_ERROR;
}

void LutTexture3D::release()
{
    // The check lets release run twice, or on a table never filled, without a GL call.
    if (id)
        glDeleteTextures(1, &id);
    id = 0;
}
