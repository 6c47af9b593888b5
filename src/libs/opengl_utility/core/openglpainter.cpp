/*
 * Sends one geometry to GL with matrices that were set beforehand, either through the current
 * shader program or through the fixed-function pipeline. The shader painter writes only the
 * uniforms named in the program's flags, then connects each vertex buffer that both the geometry
 * and the program know, draws, and takes the connections down again. Its program must already be
 * in use, because draw() sets uniforms without making it current. The fixed-function painter loads
 * its matrices on the GL stacks, draws from client memory and restores the stacks. Matrices are
 * copied, so they stay in force until the next setter call.
 */
#include "libs/opengl_utility/core/openglpainter.h"

#include "libs/opengl_utility/core/iglgeometry.h"
#include "libs/opengl_utility/core/kgl.h"
#include "libs/opengl_utility/shader/iglshader.h"

#include <algorithm>
#include <vector>

// A null table is replaced by a default KGL. draw() uses gl_ without a check, so a table set later
// must not be null.
OpenGLPainterFull::OpenGLPainterFull(KGL *gl) : gl_(gl ? gl : new KGL) {}
// Defined here, where KGL is complete: the header only declares it, and unique_ptr needs the full
// type to delete it.
OpenGLPainterFull::~OpenGLPainterFull() = default;

// Reads exactly 16 floats from m, which must not be null.
void OpenGLPainterFull::setModelViewMatrix(const float *m) { std::copy(m, m + 16, modelView_.begin()); }
void OpenGLPainterFull::setProjectionMatrix(const float *m) { std::copy(m, m + 16, projection_.begin()); }
void OpenGLPainterFull::setGLFunctions(KGL *gl) { gl_.reset(gl); }

int OpenGLPainterFull::draw(IGLGeometry *g)
{
    // A null geometry passes this check on purpose: it means "set the uniforms only". Invalid
    // geometry gives 5, a missing program 4, and neither touches GL.
    if (g && !g->isValid())
        return 5;
    if (!program_)
        return 4;
    const int flags = program_->flags();
    const ShaderLocations loc = program_->locations();
    if (flags & SHADER_PROJ_MATRIX)
        glUniformMatrix4fv(loc[ShaderLocations::projMatrix], 1, GL_FALSE, projection_.data());
    if (flags & SHADER_VIEW_MATRIX)
        glUniformMatrix4fv(loc[ShaderLocations::viewMatrix], 1, GL_FALSE, modelView_.data());
    // The normal matrix is derived only for programs that use it, so normal_ keeps the value of
    // the last such draw.
    if (flags & SHADER_TRANS_MATRIX) {
        normal_ = opengl::normalMatrix(modelView_.data());
        glUniformMatrix3fv(loc[ShaderLocations::transMatrix], 1, GL_FALSE, normal_.data());
    }
    if (!g)
        return 0;
    struct Feed { int geometryBit, programFlag; uint32_t GeometryBuffers::*buffer; ShaderLocations::Index attr; int size; };
    // Pairs each geometry buffer with its shader input. The size is in floats per vertex: 3 make a
    // 12-byte step, the 2 of the UVs an 8-byte one.
    static constexpr Feed kFeeds[] = {
        {GEOM_POSITIONS, SHADER_POSITION, &GeometryBuffers::positions, ShaderLocations::position, 3},
        {GEOM_NORMALS, SHADER_NORMAL, &GeometryBuffers::normals, ShaderLocations::normal, 3},
        {GEOM_COLOURS, SHADER_COLOR, &GeometryBuffers::colours, ShaderLocations::color, 3},
        {GEOM_UVS, SHADER_UVS, &GeometryBuffers::uvs, ShaderLocations::uvs, 2},
    };
    const int mask = g->attributeMask();
    const GeometryBuffers &buffers = g->buffers();
    const bool indexed = mask & GEOM_INDEXED;
    if (indexed)
        gl_->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.indices);
    std::vector<GLuint> enabled;
    for (const Feed &f : kFeeds) {
        // Both sides must agree: colours in the geometry are left out if the program has no colour
        // input, and the other way round.
        if (!(mask & f.geometryBit) || !(flags & f.programFlag))
            continue;
        const GLuint location = GLuint(loc[f.attr]);
        // The bind must come first, since glVertexAttribPointer records the buffer bound at that
        // moment; the null pointer is then offset 0 in it.
        gl_->bindBuffer(GL_ARRAY_BUFFER, buffers.*f.buffer);
        gl_->enableVertexAttribArray(location);
        enabled.push_back(location);
        gl_->vertexAttribPointer(location, f.size, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    // With an index buffer bound, count() is the number of indices and the null pointer an offset
    // into that buffer.
    if (indexed)
        gl_->drawElements(GLenum(g->primitiveMode()), g->count(), GL_UNSIGNED_INT, nullptr);
    else
        gl_->drawArrays(GLenum(g->primitiveMode()), 0, g->count());
    // A buffer left bound would make GL read the client pointers of a later fixed-function draw as
    // offsets.
    gl_->bindBuffer(GL_ARRAY_BUFFER, 0);
    gl_->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Enabled arrays are context state; one left on would be read by the next draw even if that
    // draw never set it.
    for (GLuint location : enabled)
        glDisableVertexAttribArray(location);
    return 0;
}

OpenGLPainterNoShaders::~OpenGLPainterNoShaders() = default;
void OpenGLPainterNoShaders::setModelViewMatrix(const float *m) { std::copy(m, m + 16, modelView_.begin()); }
void OpenGLPainterNoShaders::setProjectionMatrix(const float *m) { std::copy(m, m + 16, projection_.begin()); }
void OpenGLPainterNoShaders::setGLFunctions(KGL *gl) { gl_.reset(gl); }

// Accepts a null geometry, which only loads and restores the matrices, and returns 0 in either
// case.
int OpenGLPainterNoShaders::draw(IGLGeometry *g)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection_.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(modelView_.data());
    if (g) {
        const int mask = g->attributeMask();
        const GeometryClientArrays &client = g->clientArrays();
        const GLenum mode = GLenum(g->primitiveMode());
        // Indexed path: positions and indices come straight from client memory, so both must stay
        // alive until glDrawElements returns.
        if ((mask & GEOM_CLIENT_POSITIONS) && (mask & GEOM_CLIENT_INDICES) && client.positions && client.indices) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, 0, client.positions);
            glDrawElements(mode, g->count(), GL_UNSIGNED_INT, client.indices);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
        if (mask & GEOM_CLIENT_ARRAYS) {
            if ((mask & GEOM_CLIENT_POSITIONS) && client.positions) {
                glEnableClientState(GL_VERTEX_ARRAY);
                glVertexPointer(3, GL_FLOAT, 0, client.positions);
            }
            if ((mask & GEOM_CLIENT_NORMALS) && client.normals) {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, 0, client.normals);
            }
            if ((mask & GEOM_CLIENT_COLOURS) && client.colours) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(3, GL_FLOAT, 0, client.colours);
            }
            glDrawArrays(mode, 0, g->count());
            // Disabling an array that was not enabled does no harm, so the conditions above need
            // not be repeated.
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
        }
    }
    // Each stack is popped in its own matrix mode. The mode is left at GL_MODELVIEW, whatever it
    // was before.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return 0;
}
