// A GLSL program built from Qt resource sources.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

#include "libs/opengl_utility/shader/iglshader.h"

namespace opengl { class IGLContext; }

// The destructor deletes the GL program, so the context must be current then, unless abandonGL()
// was called first.
class GLShader120 : public IGLShader {
public:
    // The context is not owned and must outlive the calls to build(), which uses it without a null
    // check.
    explicit GLShader120(opengl::IGLContext *context);
    ~GLShader120() override;
    void setVertexShader(const QString &path) override { vertexPath_ = path; }
    void setFragmentShader(const QString &path) override { fragmentPath_ = path; }
    void setGeometryShader(const QString &path, int geometryMode) override;
    bool build() override;
    bool isBuilt() const override { return built_; }
    int flags() const override { return flags_; }
    // Replaces the flags found by build(); they hold until a later build succeeds.
    void setFlags(int flags) override { flags_ = flags; }
    ShaderLocations locations() const override { return locations_; }
    void use() override;
    GLuint program() const { return program_; }
    // Forgets the program of a GL context that is gone.
    void abandonGL() { program_ = 0; }

private:
    GLuint compileStage(GLenum type, const QString &path);
    void setGeometryParameters();
    void releaseProgram();

    opengl::IGLContext *context_;
    QString vertexPath_, fragmentPath_, geometryPath_;
    // 0 means that no geometry parameters are passed to the driver.
    int geometryMode_ = 0;
    int flags_ = 0;
    bool built_ = false;
    // After a successful build the three stage names refer to shaders already deleted; only
    // program_ is still a live object.
    GLuint program_ = 0, vertex_ = 0, fragment_ = 0, geometry_ = 0;
    ShaderLocations locations_;
};
