/*
 * Switches OpenGL between draw styles, each backed by a GLSL program that is built when first
 * asked for and kept in slots_. A style call has a fixed order: begin builds the program if its
 * slot is empty and puts it in use, the call uploads its uniforms and textures, and finish records
 * it in current_ and tells the painter. The uploads must sit between the two, since glUniform
 * writes to the program in use. Style calls return 0 on success and 1 when no program could be
 * built.
 */
#include "libs/opengl_utility/shader/glshadercontext.h"

#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/openglpainter.h"
#include "libs/opengl_utility/shader/glshader120.h"

#include <QString>

namespace {

constexpr const char *kSource = "src/libs/opengl_utility/shader/GLShaderContext";

// One row per style: what createProgram needs to build it, then how begin and finish treat it. A
// null stage name reaches the program as a null path.
struct StyleSpec {
    const char *vertex, *geometry;
    int geometryMode;
    const char *fragment;
    // True lets begin skip use() when the program is already current; false calls use() on each
    // switch, even to the same style.
    bool atOnceWhenCurrent;
    int checkLine; // 0: none
};

// Indexed by GLShaderContext::Style.
constexpr StyleSpec kStyles[GLShaderContext::StyleCount] = {
    {"flat_color.vert", nullptr, 0, "flat_color.frag", true, 0},
    {"diffuse_shaded.vert", "diffuse_shaded.geom", 1, "diffuse_shaded.frag", true, 0},
    {"diffuse_shaded.vert", "diffuse_shaded_wire.geom", 1, "diffuse_shaded_wire.frag", true, 0},
    {"diffuse_shaded.vert", "diffuse_shaded_wire.geom", 1, "diffuse_wire.frag", true, 0},
    {"diffuse_normal_shaded.vert", nullptr, 0, "diffuse_normal_shaded.frag", true, 226},
    {"diffuse_normal_shaded.vert", "diffuse_normal_shaded_wire.geom", 1, "diffuse_normal_shaded_wire.frag", true, 251},
    {"diffuse_normal_shaded.vert", nullptr, 0, "diffuse_normal_dot_shaded.frag", true, 272},
    {"diffuse_normal_shaded.vert", "diffuse_normal_shaded_wire.geom", 1, "diffuse_normal_dot_shaded_wire.frag", true, 297},
    {nullptr, nullptr, 0, "outline.frag", false, 325},
    {nullptr, nullptr, 0, "outline_merge.frag", false, 412},
    {"flat_color_from_attrib.vert", nullptr, 0, "flat_color_from_attrib.frag", true, 0},
    {"vertex_normals.vert", "vertex_normals.geom", 2, "vertex_normals.frag", true, 0},
    {"face_normals.vert", "face_normals.geom", 2, "face_normals.frag", true, 0},
    {"texture_color.vert", nullptr, 0, "texture_color.frag", false, 353},
    {"cubemap_texture.vert", nullptr, 0, "cubemap_texture.frag", false, 383},
    {"realtime/old_outline_flat.vert", nullptr, 0, "realtime/old_outline_flat.frag", true, 0},
    {nullptr, nullptr, 0, "realtime/old_outline_merge.frag", false, 0},
    {nullptr, nullptr, 0, "realtime/old_outline_texture.frag", false, 0},
    {"matcap_shaded.vert", "matcap_shaded.geom", 1, "matcap_shaded.frag", true, 0},
    {"matcap_shaded.vert", "matcap_shaded.geom", 1, "matcap_shaded_color.frag", true, 0},
    {"realtime/Manipulator.vert", nullptr, 0, "realtime/Manipulator.frag", false, 0},
};

// "flat_color.vert" becomes ":/res/shaders/flat_color.vert", a path in Qt's resource system; a
// null name gives a null QString.
QString resourcePath(const char *name)
{
    return name ? QStringLiteral(":/res/shaders/") + QLatin1String(name) : QString();
}

using L = ShaderLocations;

} // namespace

GLShaderContext::GLShaderContext(opengl::IGLContext *context, OpenGLPainter *painter)
    : context_(context), painter_(painter)
{
}

// Defined here because the header only forward-declares IGLShader, and deleting the slots'
// programs needs the complete type.
GLShaderContext::~GLShaderContext() = default;

// The cast is needed because IGLShader has no abandonGL; it gives null for an empty slot, which is
// skipped. The slots stay filled.
void GLShaderContext::abandonGL()
{
    for (auto &slot : slots_)
        if (auto *program = dynamic_cast<GLShader120 *>(slot.get()))
            program->abandonGL();
}

// Returns 0, or 1 when the build fails. The old program is dropped before the build, so a failure
// leaves the slot empty instead of keeping the earlier program.
int GLShaderContext::createProgram(Style slot, const char *vertex, const char *fragment, const char *geometry,
                                   int geometryMode)
{
    auto program = std::make_unique<GLShader120>(context_);
    program->setVertexShader(resourcePath(vertex));
    program->setFragmentShader(resourcePath(fragment));
    program->setGeometryShader(resourcePath(geometry), geometryMode);
    // current_ may point at the program that reset() is about to delete, so it is cleared first.
    if (current_ == slots_[slot].get())
        current_ = nullptr;
    slots_[slot].reset();
    if (!program->build())
        return 1;
    slots_[slot] = std::move(program);
    return 0;
}

// Result 1 means the slot is still empty after the build attempts. The failure is not remembered,
// so the next call for the style tries to build again.
int GLShaderContext::begin(Style style)
{
    const StyleSpec &spec = kStyles[style];
    if (!slots_[style]) {
        createProgram(style, spec.vertex, spec.fragment, spec.geometry, spec.geometryMode);
        // Without geometry shaders the shaded style draws flat colour.
        if (!slots_[style] && style == DiffuseShaded)
            createProgram(style, "flat_color.vert", "flat_color.frag", nullptr, 0);
        // A fallback that did build stays in the DiffuseShaded slot, so later calls use it without
        // trying the shaded program again.
        if (!slots_[style])
            return 1;
    }
    // A current program is not switched again, but the caller's values
    // (sizes, scales, textures) still belong to this call.
    if (!(spec.atOnceWhenCurrent && current_ == slots_[style].get()))
        slots_[style]->use();
    return 0;
}

// Call it only after begin returned 0 for the same style, and after the uniforms are set, so that
// the error check some styles ask for covers them too.
void GLShaderContext::finish(Style style)
{
    current_ = slots_[style].get();
    if (painter_)
        painter_->setProgram(current_);
    if (kStyles[style].checkLine)
        context_->checkError(kStyles[style].checkLine, kSource);
}

// The sampler uniform takes the number of the texture unit, not the texture's name. The program
// must already be in use, and the unit stays the active one afterwards.
void GLShaderContext::bindTexture(int unit, GLuint texture, int location)
{
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(location, unit);
}

int GLShaderContext::simpleStyle(Style style)
{
    const int status = begin(style);
    if (status == 0)
        finish(style);
    return status;
}

// Shared by the four wire styles, which differ only in their program. Width and height go out as
// given, not as reciprocals like in useOutline.
int GLShaderContext::wireStyle(Style style, float width, float height)
{
    if (const int status = begin(style))
        return status;
    const ShaderLocations loc = slots_[style]->locations();
    glUniform1f(loc[L::width], width);
    glUniform1f(loc[L::height], height);
    finish(style);
    return 0;
}

int GLShaderContext::useFlatColor() { return simpleStyle(FlatColor); }
int GLShaderContext::useDiffuseShaded() { return simpleStyle(DiffuseShaded); }
int GLShaderContext::useDiffuseShadedWire(float w, float h) { return wireStyle(DiffuseShadedWire, w, h); }
int GLShaderContext::useDiffuseWire(float w, float h) { return wireStyle(DiffuseWire, w, h); }
int GLShaderContext::useDiffuseNormalShaded() { return simpleStyle(DiffuseNormalShaded); }
int GLShaderContext::useDiffuseNormalShadedWire(float w, float h) { return wireStyle(DiffuseNormalShadedWire, w, h); }
int GLShaderContext::useDiffuseNormalDotShaded() { return simpleStyle(DiffuseNormalDotShaded); }
int GLShaderContext::useDiffuseNormalDotShadedWire(float w, float h)
{
    return wireStyle(DiffuseNormalDotShadedWire, w, h);
}
int GLShaderContext::useFlatColorFromAttrib() { return simpleStyle(FlatColorFromAttrib); }
int GLShaderContext::useOldOutlineFlat() { return simpleStyle(OldOutlineFlat); }

int GLShaderContext::useOutline(int w, int h, GLuint texture)
{
    if (const int status = begin(Outline))
        return status;
    const ShaderLocations loc = slots_[Outline]->locations();
    // Reciprocals are sent, not the sizes: w = 800 gives 0.00125. Neither w nor h may be 0.
    glUniform1f(loc[L::width], 1.f / float(w));
    glUniform1f(loc[L::height], 1.f / float(h));
    bindTexture(0, texture, loc[L::img]);
    finish(Outline);
    return 0;
}

int GLShaderContext::useOutlineMerge(GLuint texture, GLuint texture2)
{
    if (const int status = begin(OutlineMerge))
        return status;
    const ShaderLocations loc = slots_[OutlineMerge]->locations();
    bindTexture(0, texture, loc[L::img]);
    bindTexture(1, texture2, loc[L::img2]);
    finish(OutlineMerge);
    return 0;
}

int GLShaderContext::useVertexNormals(float scale)
{
    if (const int status = begin(VertexNormals))
        return status;
    glUniform1f(slots_[VertexNormals]->locations()[L::scale], scale);
    finish(VertexNormals);
    return 0;
}

int GLShaderContext::useFaceNormals(float scale)
{
    if (const int status = begin(FaceNormals))
        return status;
    glUniform1f(slots_[FaceNormals]->locations()[L::scale], scale);
    finish(FaceNormals);
    return 0;
}

int GLShaderContext::useTextureColor(GLuint texture, float gamma, float brightness, int uvPosition)
{
    if (const int status = begin(TextureColor))
        return status;
    const ShaderLocations loc = slots_[TextureColor]->locations();
    bindTexture(0, texture, loc[L::img]);
    glUniform1f(loc[L::gamma], gamma);
    glUniform1f(loc[L::brightness], brightness);
    glUniform1i(loc[L::uvPosition], uvPosition);
    finish(TextureColor);
    return 0;
}

int GLShaderContext::useCubemapTexture(GLuint texture, float gamma, float brightness, int uvPosition, int width,
                                       int height)
{
    if (const int status = begin(CubemapTexture))
        return status;
    const ShaderLocations loc = slots_[CubemapTexture]->locations();
    bindTexture(0, texture, loc[L::img]);
    glUniform1f(loc[L::gamma], gamma);
    glUniform1f(loc[L::brightness], brightness);
    glUniform1i(loc[L::uvPosition], uvPosition);
    // Sent as integers, while the wire and outline styles send floats to the locations of the same
    // name: the glUniform variant has to match the type the shader declares.
    glUniform1i(loc[L::width], width);
    glUniform1i(loc[L::height], height);
    finish(CubemapTexture);
    return 0;
}

int GLShaderContext::useOldOutlineMerge(GLuint texture, GLuint texture2, unsigned char single)
{
    if (const int status = begin(OldOutlineMerge))
        return status;
    const ShaderLocations loc = slots_[OldOutlineMerge]->locations();
    glUniform1i(loc[L::single], single);
    bindTexture(0, texture, loc[L::img]);
    // Without a second texture, unit 1 and the img2 uniform keep whatever they had.
    if (texture2)
        bindTexture(1, texture2, loc[L::img2]);
    finish(OldOutlineMerge);
    return 0;
}

int GLShaderContext::useOldOutlineTexture(GLuint texture, float width, float height)
{
    if (const int status = begin(OldOutlineTexture))
        return status;
    const ShaderLocations loc = slots_[OldOutlineTexture]->locations();
    glUniform1f(loc[L::width], width);
    glUniform1f(loc[L::height], height);
    bindTexture(0, texture, loc[L::img]);
    finish(OldOutlineTexture);
    return 0;
}

int GLShaderContext::useMatcap(GLuint texture)
{
    if (const int status = begin(Matcap))
        return status;
    bindTexture(0, texture, slots_[Matcap]->locations()[L::img]);
    finish(Matcap);
    return 0;
}

int GLShaderContext::useMatcapColor(GLuint texture)
{
    if (const int status = begin(MatcapColor))
        return status;
    bindTexture(0, texture, slots_[MatcapColor]->locations()[L::img]);
    finish(MatcapColor);
    return 0;
}

int GLShaderContext::useManipulator(const double *matrix, float pixelScaleX, float pixelScaleY, float uvScaleX,
                                    float uvScaleY, bool drawBorder)
{
    if (const int status = begin(Manipulator))
        return status;
    const ShaderLocations loc = slots_[Manipulator]->locations();
    // Narrowed to floats because glUniformMatrix4fv takes no doubles. GL_FALSE then uploads the
    // values untransposed, so OpenGL reads them column by column.
    const opengl::Matrix m = opengl::toFloatMatrix(matrix);
    glUniformMatrix4fv(loc[L::matrix], 1, GL_FALSE, m.data());
    glUniform2f(loc[L::pixelScale], pixelScaleX, pixelScaleY);
    glUniform2f(loc[L::uvScale], uvScaleX, uvScaleY);
    glUniform1i(loc[L::drawBorder], drawBorder ? 1 : 0);
    finish(Manipulator);
    return 0;
}

// Returns 7 and changes nothing when supports(1) is nonzero. Otherwise the painter is told as
// well, so that it does not go on feeding a program that is no longer in use.
int GLShaderContext::useNoProgram()
{
    if (context_->supports(1) != 0)
        return 7;
    glUseProgram(0);
    current_ = nullptr;
    if (painter_)
        painter_->setProgram(nullptr);
    return 0;
}

// With supports(1) nonzero the colour becomes fixed-function state through glColor4f. Otherwise it
// is a uniform of the current program, so a style has to be chosen first; without one the result
// is 4.
int GLShaderContext::setColor(float r, float g, float b, float a)
{
    if (context_->supports(1) != 0) {
        glColor4f(r, g, b, a);
        return 0;
    }
    if (!current_)
        return 4;
    // A program without this flag takes no single colour: the call sets nothing and still returns
    // 0.
    if (current_->flags() & SHADER_COLOR_IN)
        glUniform4f(current_->locations()[L::colorIn], r, g, b, a);
    return 0;
}

// The unpacked bytes are scaled to 0..1, so 255 gives 1.0 and 51 gives 0.2; alpha is fixed at 1.
int GLShaderContext::setColor(int rgb)
{
    unsigned char r, g, b;
    context_->unpackColor(rgb, &r, &g, &b);
    setColor(r / 255.f, g / 255.f, b / 255.f, 1.f);
    return 0;
}

int GLShaderContext::setColor(const opengl::float3 &c) { return setColor(c.x, c.y, c.z, 1.f); }
int GLShaderContext::setColor(const vyrColor &c) { return setColor(c.r, c.g, c.b, 1.f); }
int GLShaderContext::setColor(const vyrColor_rgba &c) { return setColor(c.r, c.g, c.b, c.a); }
