/*
 * Builds a GLSL program from source files and records which inputs it has. The setters only store
 * paths; build() compiles the stages present, links them, looks up each known name and turns the
 * locations found into flags. Painters read those flags and locations to decide which uniforms and
 * buffers to feed. use() must run before such a draw, since it makes the program current.
 * Building, using and deleting all need the GL context to be current.
 */
#include "libs/opengl_utility/shader/glshader120.h"

#include "libs/opengl_utility/core/iglcontext.h"

#include <QFile>

#include <vector>

namespace {

constexpr const char *kSource = "src/libs/opengl_utility/shader/GLShader120";

// The attribute field selects the lookup, as GL keeps attribute and uniform locations apart.
struct LocationName { ShaderLocations::Index index; const char *name; bool attribute; };
// Names must match the shader sources letter for letter. A new index needs a row here, or a null
// name would reach the lookup in build().
constexpr LocationName kLocationNames[ShaderLocations::Count] = {
    {ShaderLocations::colorIn, "colorIn", false}, {ShaderLocations::projMatrix, "projMatrix", false},
    {ShaderLocations::viewMatrix, "viewMatrix", false}, {ShaderLocations::transMatrix, "transMatrix", false},
    {ShaderLocations::position, "position", true}, {ShaderLocations::normal, "normal", true},
    {ShaderLocations::color, "color", true}, {ShaderLocations::uvs, "uvs", true},
    {ShaderLocations::width, "width", false}, {ShaderLocations::height, "height", false},
    {ShaderLocations::angle, "angle", false}, {ShaderLocations::img, "img", false},
    {ShaderLocations::img2, "img2", false}, {ShaderLocations::scale, "scale", false},
    {ShaderLocations::single, "single", false}, {ShaderLocations::gamma, "gamma", false},
    {ShaderLocations::brightness, "brightness", false}, {ShaderLocations::uvPosition, "uvPosition", false},
    {ShaderLocations::matrix, "matrix", false}, {ShaderLocations::pixelScale, "pixelScale", false},
    {ShaderLocations::uvScale, "uvScale", false}, {ShaderLocations::drawBorder, "drawBorder", false},
};

// Only inputs that are fed conditionally have a flag; the others are known by their location
// alone.
struct FlagOf { ShaderLocations::Index index; int flag; };
constexpr FlagOf kFlags[] = {
    {ShaderLocations::projMatrix, SHADER_PROJ_MATRIX}, {ShaderLocations::viewMatrix, SHADER_VIEW_MATRIX},
    {ShaderLocations::transMatrix, SHADER_TRANS_MATRIX}, {ShaderLocations::normal, SHADER_NORMAL},
    {ShaderLocations::color, SHADER_COLOR}, {ShaderLocations::uvs, SHADER_UVS},
    {ShaderLocations::colorIn, SHADER_COLOR_IN}, {ShaderLocations::position, SHADER_POSITION},
};

} // namespace

GLShader120::GLShader120(opengl::IGLContext *context) : context_(context) {}

GLShader120::~GLShader120() { releaseProgram(); }

// The pointer check covers a context whose GL functions were never loaded. Zeroing the name makes
// a second call harmless.
void GLShader120::releaseProgram()
{
    if (program_ && glDeleteProgram)
        glDeleteProgram(program_);
    program_ = 0;
}

void GLShader120::setGeometryShader(const QString &path, int geometryMode)
{
    // Takes effect at the next build().
    geometryPath_ = path;
    geometryMode_ = geometryMode;
}

// Returns 0 if the file cannot be opened or the source does not compile; otherwise the caller owns
// the shader.
GLuint GLShader120::compileStage(GLenum type, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray text = QString::fromUtf8(file.readAll()).toLocal8Bit();
    GLuint shader = glCreateShader(type);
    if (!shader)
        return 0;
    // Points into text, which must live until glShaderSource has copied it. The null length array
    // tells GL to read up to the terminating zero.
    const char *source = text.constData();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void GLShader120::setGeometryParameters()
{
    // Only drivers with the old extension take these; layout qualifiers in
    // the sources carry the same facts elsewhere.
    if (geometryMode_ == 0 || !glProgramParameteriEXT
        || !(GLEW_EXT_geometry_shader4 || GLEW_ARB_geometry_shader4))
        return;
    // Mode 2 emits line strips of up to 6 vertices, any other nonzero mode triangle strips of up
    // to 3. Both take triangles as input.
    const bool lines = geometryMode_ == 2;
    glProgramParameteriEXT(program_, GL_GEOMETRY_INPUT_TYPE_EXT, GL_TRIANGLES);
    glProgramParameteriEXT(program_, GL_GEOMETRY_OUTPUT_TYPE_EXT, lines ? GL_LINE_STRIP : GL_TRIANGLE_STRIP);
    glProgramParameteriEXT(program_, GL_GEOMETRY_VERTICES_OUT_EXT, lines ? 6 : 3);
}

// The first two checks fail before the old program is released, so it survives them. Any later
// failure leaves program_ at 0.
bool GLShader120::build()
{
    if (vertexPath_.isEmpty() && fragmentPath_.isEmpty() && geometryPath_.isEmpty())
        return false;
    if (context_->supports(1) != 0)
        return false;
    releaseProgram();
    program_ = glCreateProgram();
    vertex_ = fragment_ = geometry_ = 0;
    struct Stage { const QString *path; GLenum type; GLuint *name; };
    const Stage stages[] = {{&vertexPath_, GL_VERTEX_SHADER, &vertex_},
                            {&fragmentPath_, GL_FRAGMENT_SHADER, &fragment_},
                            {&geometryPath_, GL_GEOMETRY_SHADER, &geometry_}};
    std::vector<GLuint> attached;
    // Detaching also frees the shaders, which are already marked for deletion by then.
    auto fail = [&]() {
        for (GLuint s : attached)
            glDetachShader(program_, s);
        releaseProgram();
        return false;
    };
    for (const Stage &stage : stages) {
        if (stage.path->isEmpty())
            continue;
        *stage.name = compileStage(stage.type, *stage.path);
        if (!*stage.name)
            return fail();
        glAttachShader(program_, *stage.name);
        // Only marks the shader: GL keeps it as long as it is attached, so no separate cleanup is
        // needed later.
        glDeleteShader(*stage.name);
        attached.push_back(*stage.name);
        // These parameters take effect at linking, so they must be set before glLinkProgram.
        if (stage.type == GL_GEOMETRY_SHADER)
            setGeometryParameters();
    }
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // Drivers that reject the old geometry parameters leave an error behind.
        while (glGetError() != GL_NO_ERROR) {
        }
        return fail();
    }
    // The linked program keeps its own executable, so the shader objects can go now.
    for (GLuint s : attached)
        glDetachShader(program_, s);
    context_->checkError(__LINE__, kSource);
    // A name the program does not use gets -1. Without an active "uvs", for instance, SHADER_UVS
    // stays unset below and the painter skips the UV buffer.
    for (const LocationName &n : kLocationNames)
        locations_.loc[n.index] = n.attribute ? glGetAttribLocation(program_, n.name)
                                              : glGetUniformLocation(program_, n.name);
    // Rebuilt from zero, which discards flags given through setFlags().
    flags_ = 0;
    for (const FlagOf &f : kFlags)
        if (locations_[f.index] != -1)
            flags_ |= f.flag;
    built_ = true;
    return true;
}

void GLShader120::use()
{
    glUseProgram(program_);
    // glUniform writes to the current program, hence after glUseProgram. White is the default each
    // time, so a caller's own colour must be set after use().
    if (flags_ & SHADER_COLOR_IN)
        glUniform4f(locations_[ShaderLocations::colorIn], 1.f, 1.f, 1.f, 1.f);
}
