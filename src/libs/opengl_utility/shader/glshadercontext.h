// The shader context: one lazily built program per draw style.
#pragma once

#include "libs/opengl_utility/shader/iglshadercontext.h"

#include <array>
#include <memory>

class IGLShader;
namespace opengl { class IGLContext; }
class OpenGLPainter;

// Owns its programs, but neither the context nor the painter, which it reaches through plain
// pointers. The painter may be null; the context is used without a check and has to be valid.
class GLShaderContext : public opengl::IGLShaderContext {
public:
    // The values index both slots_ and the kStyles table, so a new style needs a table row at the
    // same position. StyleCount stays last because it sizes both.
    enum Style { FlatColor, DiffuseShaded, DiffuseShadedWire, DiffuseWire, DiffuseNormalShaded,
                 DiffuseNormalShadedWire, DiffuseNormalDotShaded, DiffuseNormalDotShadedWire, Outline,
                 OutlineMerge, FlatColorFromAttrib, VertexNormals, FaceNormals, TextureColor, CubemapTexture,
                 OldOutlineFlat, OldOutlineMerge, OldOutlineTexture, Matcap, MatcapColor, Manipulator,
                 StyleCount };

    // The painter is the context's; it receives the program of each switch.
    GLShaderContext(opengl::IGLContext *context, OpenGLPainter *painter);
    ~GLShaderContext() override;

    int useFlatColor() override;
    int useDiffuseShaded() override;
    int useDiffuseShadedWire(float width, float height) override;
    int useDiffuseWire(float width, float height) override;
    int useDiffuseNormalShaded() override;
    int useDiffuseNormalShadedWire(float width, float height) override;
    int useDiffuseNormalDotShaded() override;
    int useDiffuseNormalDotShadedWire(float width, float height) override;
    int useOutline(int w, int h, GLuint texture) override;
    int useOutlineMerge(GLuint texture, GLuint texture2) override;
    int useFlatColorFromAttrib() override;
    int useVertexNormals(float scale) override;
    int useFaceNormals(float scale) override;
    int useTextureColor(GLuint texture, float gamma, float brightness, int uvPosition) override;
    int useCubemapTexture(GLuint texture, float gamma, float brightness, int uvPosition, int width,
                          int height) override;
    int useOldOutlineFlat() override;
    int useOldOutlineMerge(GLuint texture, GLuint texture2, unsigned char single) override;
    int useOldOutlineTexture(GLuint texture, float width, float height) override;
    int useMatcap(GLuint texture) override;
    int useMatcapColor(GLuint texture) override;
    int useManipulator(const double *matrix, float pixelScaleX, float pixelScaleY, float uvScaleX,
                       float uvScaleY, bool drawBorder) override;
    int useNoProgram() override;
    int setColor(int rgb) override;
    int setColor(float r, float g, float b, float a) override;
    int setColor(const opengl::float3 &rgb) override;
    int setColor(const vyrColor &rgb) override;
    int setColor(const vyrColor_rgba &rgba) override;

    // Takes effect at the next switch; the current program is not handed to the new painter here.
    void setPainter(OpenGLPainter *painter) { painter_ = painter; }
    void abandonGL();
    // Null before the first switch and after useNoProgram.
    IGLShader *currentProgram() const { return current_; }
    // Null until the style's program has been built. StyleCount is not a valid argument.
    IGLShader *program(Style style) const { return slots_[style].get(); }

    // Replaces whatever the slot holds. Since begin leaves a filled slot alone, a program built
    // here is the one the style uses from then on.
    int createProgram(Style slot, const char *vertex, const char *fragment, const char *geometry, int geometryMode);

private:
    // Steps 1-3 of a switch; 0 when the style's program is in use and
    // takes this call's values.
    int begin(Style style);
    void finish(Style style);
    int simpleStyle(Style style);
    int wireStyle(Style style, float width, float height);
    // The location must belong to the program in use, so this is called between begin and finish.
    void bindTexture(int unit, GLuint texture, int location);

    opengl::IGLContext *context_;
    OpenGLPainter *painter_;
    // A slot is empty until its style is first asked for, and again after a failed createProgram.
    std::array<std::unique_ptr<IGLShader>, StyleCount> slots_;
    // Points into slots_ without owning, so it must be cleared before its slot is emptied.
    IGLShader *current_ = nullptr;
};
