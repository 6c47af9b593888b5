/*
 * Marks a point in the GL command stream and reports when the GPU has passed it; a current GL
 * context is needed.
 */
#include "libs/opengl_utility/core/glfence.h"

GLFence::~GLFence()
{
    if (sync_)
        glDeleteSync(sync_);
}

bool GLFence::isSupported()
{
    // Evaluated once; static initialisation is thread-safe.
    static const bool supported = glFenceSync && glDeleteSync && glClientWaitSync;
    // The first call must follow GLEW's initialisation, since a false result is kept.
    return supported;
}

std::unique_ptr<GLFence> GLFence::create()
{
    if (!isSupported())
        return nullptr;
    return std::unique_ptr<GLFence>(new GLFence);
}

void GLFence::insert()
{
    if (sync_)
        glDeleteSync(sync_);
    sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool GLFence::wait(GLuint64 timeoutNs, bool flush)
{
    if (!sync_)
        return true;
    // Without a flush, the fence may still sit unsent and never signal.
    const GLenum r = glClientWaitSync(sync_, flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, timeoutNs);
    if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) {
        glDeleteSync(sync_);
        sync_ = nullptr;
        return true;
    }
    return false;
}
