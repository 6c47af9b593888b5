/*
 * Forwards buffer, attribute and draw calls one to one to the GL, and answers which features the
 * driver offers. init loads the entry points through GLEW and must run with a context current
 * before the other operations, because they call those pointers and the feature test reads them.
 */
#include "libs/opengl_utility/core/kgl.h"

#include <cstring>

GLenum KGL::init() { return glewInit(); }
void KGL::genBuffers(GLsizei n, GLuint *ids) { glGenBuffers(n, ids); }
void KGL::bindBuffer(GLenum target, GLuint id) { glBindBuffer(target, id); }
void KGL::deleteBuffers(GLsizei n, const GLuint *ids) { glDeleteBuffers(n, ids); }
void KGL::enableVertexAttribArray(GLuint index) { glEnableVertexAttribArray(index); }

void KGL::vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                              GLsizei stride, const void *offset)
{
    glVertexAttribPointer(index, size, type, normalized, stride, offset);
}

void KGL::drawElements(GLenum mode, GLsizei count, GLenum type, const void *indices)
{
    glDrawElements(mode, count, type, indices);
}

void KGL::drawArrays(GLenum mode, GLint first, GLsizei count) { glDrawArrays(mode, first, count); }
int KGL::supports(int feature) { return featureStatus(feature); }

bool KGL::hasExtension(const char *name)
{
    // The indexed list comes first because a core profile context rejects
    // glGetString(GL_EXTENSIONS).
    if (glGetStringi) {
        GLint n = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &n);
        // A 2.x driver has no GL_NUM_EXTENSIONS; drop the error it raises.
        while (glGetError() != GL_NO_ERROR) {
        }
        for (GLint i = 0; i < n; ++i) {
            const GLubyte *e = glGetStringi(GL_EXTENSIONS, GLuint(i));
            if (e && std::strcmp(reinterpret_cast<const char *>(e), name) == 0)
                return true;
        }
        // A positive count means the list was complete, so the name is missing. A count of 0 falls
        // through to the single string.
        if (n > 0)
            return false;
    }
    const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!all)
        return false;
    const size_t len = std::strlen(name);
    // Accepts whole names only. GL_EXT_texture is also found inside GL_EXT_texture3D, where the
    // next character is 3 and not a space or the end, so the search goes on one character further.
    for (const char *p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
        if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0'))
            return true;
    return false;
}

// Buffers, programs and framebuffers count as present when their loaded function pointers are not
// null; the other two features are looked up by extension name.
int KGL::featureStatus(int feature)
{
    bool present = false;
    switch (feature) {
    case GL_FEATURE_BUFFERS: present = glGenBuffers && glBindBuffer && glBufferData; break;
    case GL_FEATURE_PROGRAMS:
        present = glUseProgram && glCreateProgram && glCreateShader && glCompileShader;
        break;
    case GL_FEATURE_MULTISAMPLE: present = hasExtension("GL_ARB_multisample"); break;
    case GL_FEATURE_FRAMEBUFFERS: present = glGenFramebuffers && glBindFramebuffer; break;
    case GL_FEATURE_RG_TEXTURES: present = hasExtension("GL_ARB_texture_rg"); break;
    default: return GL_STATUS_FAILURE;
    }
    return present ? GL_STATUS_OK : GL_STATUS_UNSUPPORTED;
}
