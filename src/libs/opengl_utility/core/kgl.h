// The GL buffer, attribute and draw calls behind virtual operations, so that
// geometries and the shader painter can be driven by a stand-in.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

// Feature numbers shared with opengl::IGLContext::supports.
enum GLFeature { GL_FEATURE_BUFFERS = 0, GL_FEATURE_PROGRAMS = 1, GL_FEATURE_MULTISAMPLE = 2,
                 GL_FEATURE_FRAMEBUFFERS = 3, GL_FEATURE_RG_TEXTURES = 4 };

// Results of the layer's operations.
enum GLStatus { GL_STATUS_OK = 0, GL_STATUS_BUILD_FAILED = 1, GL_STATUS_LOADER_FAILED = 2,
                GL_STATUS_NO_GL2 = 3, GL_STATUS_NO_PROGRAM = 4, GL_STATUS_FAILURE = 5,
                GL_STATUS_UNSUPPORTED = 7 };

class KGL {
public:
    virtual ~KGL() = default;
    virtual GLenum init();
    virtual void genBuffers(GLsizei n, GLuint *ids);
    virtual void bindBuffer(GLenum target, GLuint id);
    virtual void deleteBuffers(GLsizei n, const GLuint *ids);
    virtual void enableVertexAttribArray(GLuint index);
    virtual void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                     GLsizei stride, const void *offset);
    virtual void drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);
    virtual void drawArrays(GLenum mode, GLint first, GLsizei count);
    virtual int supports(int feature);

    // The shared feature test: 0 present, 7 missing, 5 outside the table.
    static int featureStatus(int feature);
    // Whether the GL reports the extension; uses glGetStringi only where loaded.
    static bool hasExtension(const char *name);
};
