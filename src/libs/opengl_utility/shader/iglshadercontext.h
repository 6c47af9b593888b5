// Selects the draw style (GLSL program) and the drawing colour.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

#include "libs/opengl_utility/core/glmatrix.h"
#include "vyrrender/math/vyrmath.h"

namespace opengl {

// Choose a style first and set the colour after it: in GLShaderContext the colour is normally a
// uniform of the current program. There the style calls return 0 once the program is in use and
// nonzero when it could not be built.
class IGLShaderContext {
public:
    virtual ~IGLShaderContext() = default;
    virtual int useFlatColor() = 0;
    virtual int useDiffuseShaded() = 0;
    virtual int useDiffuseShadedWire(float width, float height) = 0;
    virtual int useDiffuseWire(float width, float height) = 0;
    virtual int useDiffuseNormalShaded() = 0;
    virtual int useDiffuseNormalShadedWire(float width, float height) = 0;
    virtual int useDiffuseNormalDotShaded() = 0;
    virtual int useDiffuseNormalDotShadedWire(float width, float height) = 0;
    // Takes the plain sizes, which must not be 0, as GLShaderContext sends 1 / w and 1 / h to the
    // shader.
    virtual int useOutline(int w, int h, GLuint texture) = 0;
    virtual int useOutlineMerge(GLuint texture, GLuint texture2) = 0;
    virtual int useFlatColorFromAttrib() = 0;
    virtual int useVertexNormals(float scale) = 0;
    virtual int useFaceNormals(float scale) = 0;
    virtual int useTextureColor(GLuint texture, float gamma, float brightness, int uvPosition) = 0;
    virtual int useCubemapTexture(GLuint texture, float gamma, float brightness, int uvPosition, int width,
                                  int height) = 0;
    virtual int useOldOutlineFlat() = 0;
    // texture2 may be 0, which leaves the second texture unit untouched.
    virtual int useOldOutlineMerge(GLuint texture, GLuint texture2, unsigned char single) = 0;
    virtual int useOldOutlineTexture(GLuint texture, float width, float height) = 0;
    virtual int useMatcap(GLuint texture) = 0;
    virtual int useMatcapColor(GLuint texture) = 0;
    virtual int useManipulator(const double *matrix, float pixelScaleX, float pixelScaleY, float uvScaleX,
                               float uvScaleY, bool drawBorder) = 0;
    // Leaves no current program, so a colour uniform can be set again only after another style
    // call.
    virtual int useNoProgram() = 0;
    // Carries no alpha, which GLShaderContext sets to 1; the four-float and vyrColor_rgba
    // overloads take one.
    virtual int setColor(int rgb) = 0;
    virtual int setColor(float r, float g, float b, float a) = 0;
    virtual int setColor(const float3 &rgb) = 0;
    virtual int setColor(const vyrColor &rgb) = 0;
    virtual int setColor(const vyrColor_rgba &rgba) = 0;
};

} // namespace opengl
