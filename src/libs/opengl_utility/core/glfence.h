// One GL fence sync object, with which a texture waits until the GPU has
// consumed its previous upload.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

#include <memory>

class GLFence {
public:
    ~GLFence();
    static bool isSupported();
    // Null when the driver has no fences.
    static std::unique_ptr<GLFence> create();
    void insert();
    // True at once when empty; true and emptied once signalled; false (kept)
    // on a time-out or a failure.
    bool wait(GLuint64 timeoutNs, bool flush);
    bool holdsSync() const { return sync_ != nullptr; }

private:
    GLFence() = default;
    GLsync sync_ = nullptr;
};
