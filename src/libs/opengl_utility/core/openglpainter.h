// The last step of every geometry draw: the shader painter feeds the
// current program; the fixed-function painter draws client arrays.
#pragma once

#include "libs/opengl_utility/core/glmatrix.h"

#include <memory>

// Declared only, so that users of the painters do not pull in the GL headers behind these types.
class IGLGeometry;
class IGLShader;
class KGL;

class OpenGLPainter {
public:
    virtual ~OpenGLPainter() = default;
    // Returns 0 on success and a nonzero code otherwise. The matrices and the program must be set
    // before the call, as draw() takes them from the painter's state.
    virtual int draw(IGLGeometry *g) = 0;
    virtual void setModelViewMatrix(const float *m) = 0;
    virtual void setProjectionMatrix(const float *m) = 0;
    virtual void setProgram(IGLShader *program) = 0;
    // Takes ownership of the table.
    virtual void setGLFunctions(KGL *gl) = 0;
};

class OpenGLPainterFull : public OpenGLPainter {
public:
    explicit OpenGLPainterFull(KGL *gl = nullptr);
    ~OpenGLPainterFull() override;
    int draw(IGLGeometry *g) override;
    void setModelViewMatrix(const float *m) override;
    void setProjectionMatrix(const float *m) override;
    // Not owned: the program must outlive its use here or be replaced, and null makes draw()
    // return 4.
    void setProgram(IGLShader *program) override { program_ = program; }
    void setGLFunctions(KGL *gl) override;
    IGLShader *program() const { return program_; }
    // Identity until a draw with a program that takes the normal matrix has computed one.
    const std::array<float, 9> &lastNormalMatrix() const { return normal_; }

private:
    std::unique_ptr<KGL> gl_;
    IGLShader *program_ = nullptr;
    // Identity until set, so a draw without a setter call leaves coordinates unchanged.
    opengl::Matrix modelView_ = opengl::identityMatrix();
    opengl::Matrix projection_ = opengl::identityMatrix();
    std::array<float, 9> normal_{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class OpenGLPainterNoShaders : public OpenGLPainter {
public:
    ~OpenGLPainterNoShaders() override;
    int draw(IGLGeometry *g) override;
    void setModelViewMatrix(const float *m) override;
    void setProjectionMatrix(const float *m) override;
    // Ignored, because the fixed-function draw has no program to feed.
    void setProgram(IGLShader *) override {}
    void setGLFunctions(KGL *gl) override;

private:
    std::unique_ptr<KGL> gl_;
    opengl::Matrix modelView_ = opengl::identityMatrix();
    opengl::Matrix projection_ = opengl::identityMatrix();
};
