/*
 * Carries out the state changes, queries and resource creation of a widget's GL context. The
 * transform methods edit matrices held in memory, and unprojection inverts their product to turn
 * window positions back into model coordinates. GL calls need the widget's context to be current,
 * and those loaded through GLEW also need an earlier successful initialize(). Status-returning
 * resource calls end in checkError(), giving 0 for success and 5 for a GL error, while framebuffer
 * calls add 7 for a missing feature. Mesh geometry is shared through the GeometryCache singleton,
 * whereas textures and vector geometry go to the caller as raw pointers.
 */
#include "libs/opengl_utility/core/opengl_utility.h"

#include "libs/opengl_utility/core/geometrycache.h"
#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/glpicker.h"
#include "libs/opengl_utility/core/kgl.h"
#include "libs/opengl_utility/core/openglpainter.h"
#include "libs/opengl_utility/core/texture.h"
#include "libs/opengl_utility/core/viewinfo.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "libs/opengl_utility/shader/glshadercontext.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/scene/vyrscene.h"

#include <QGLWidget>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QStringList>

namespace {
constexpr const char *kSource = "src/libs/opengl_utility/core/OpenGL_Utility";

#ifndef GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
// Token values for GL headers that lack these vendor extensions.
#define GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX 0x9049
#define GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX 0x9048
#endif
#ifndef GL_VBO_FREE_MEMORY_ATI
#define GL_VBO_FREE_MEMORY_ATI 0x87FB
#define GL_TEXTURE_FREE_MEMORY_ATI 0x87FC
#endif

// glGetString() returns null on an error, which becomes a null QString here instead of being
// dereferenced.
QString glText(GLenum name)
{
    const GLubyte *s = glGetString(name);
    return s ? QString::fromLatin1(reinterpret_cast<const char *>(s)) : QString();
}

} // namespace

OpenGL_Utility *OpenGL_Utility::create() { return new OpenGL_Utility; }

// Both matrices start as identity, so transforms and matrix pointers work before initialize() has
// run.
OpenGL_Utility::OpenGL_Utility()
    : modelView_(std::make_unique<opengl::Matrix>(opengl::identityMatrix())),
      projection_(std::make_unique<opengl::Matrix>(opengl::identityMatrix()))
{
}

OpenGL_Utility::~OpenGL_Utility()
{
    // Once the widget (and with it the GL context) is gone, GL objects died
    // with it: the owned wrappers are dropped without GL calls.
    const bool haveGL = !widget_.isNull();
    // Deleting GL objects acts on the current context, so the widget's own context has to be
    // current before the wrappers go.
    if (haveGL)
        makeCurrent();
    // abandonGL() must come before reset(), because afterwards there is no wrapper left to tell.
    // An empty slot passes through harmlessly, so the final loop may meet Box and Sphere a second
    // time.
    auto drop = [haveGL](std::unique_ptr<IGLGeometry> &g) {
        if (!haveGL)
            if (auto *base = dynamic_cast<GLGeometryBase *>(g.get()))
                base->abandonGL();
        g.reset();
    };
    drop(meshes_[Box]);
    drop(meshes_[Sphere]);
    view_.reset();
    // The shader context goes before the painter, since it was given a plain pointer to it.
    if (shaderContext_ && !haveGL)
        shaderContext_->abandonGL();
    shaderContext_.reset();
    painter_.reset();
    // Gives up only this object's references; geometry that is also held elsewhere lives on.
    retained_.clear();
    stack_.clear();
    for (auto &m : meshes_)
        drop(m);
}

bool OpenGL_Utility::isReady() const { return painter_ && shaderContext_; }

// False as well when the widget has been destroyed or has no context yet.
bool OpenGL_Utility::isCurrent() const
{
    return widget_ && widget_->context() && QOpenGLContext::currentContext() == widget_->context();
}

// QOpenGLWidget::makeCurrent() also binds the widget's framebuffer. Skipping it when the context
// is already current leaves a framebuffer bound by the caller in place.
void OpenGL_Utility::makeCurrent()
{
    if (widget_ && !isCurrent())
        widget_->makeCurrent();
}

opengl::IGLShaderContext *OpenGL_Utility::shaderContext() { return shaderContext_.get(); }

// Takes ownership and destroys the previous view info, so the pointer must not be the one already
// held.
void OpenGL_Utility::setViewInfo(opengl::ViewInfo *view) { view_.reset(view); }

// Takes ownership. The old painter is destroyed by the reset, so the shader context must be given
// the new pointer before it is used again.
void OpenGL_Utility::setPainter(OpenGLPainter *painter)
{
    painter_.reset(painter);
    if (shaderContext_)
        shaderContext_->setPainter(painter);
}

// Turns a window position and a depth from 0 to 1 into the coordinates that the current model-view
// matrix starts from. Here y counts from the bottom, as in GL. On false, out is left unwritten.
bool OpenGL_Utility::unproject(int x, int y, float depth, opengl::double3 *out)
{
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // An empty viewport would divide by zero below.
    if (vp[2] <= 0 || vp[3] <= 0)
        return false;
    // One inverse of the combined matrix undoes projection and model-view in a single step.
    const opengl::Matrix pm = opengl::multiplyMatrix(projection_->data(), modelView_->data());
    float inverse[16];
    if (!opengl::invertMatrix(pm.data(), inverse))
        return false;
    // Maps the viewport and the depth range to -1..1. In an 800 by 600 viewport at the origin, x =
    // 400, y = 300 and depth 0.5 give (0, 0, 0).
    const float point[4] = {float(x - vp[0]) / float(vp[2]) * 2.f - 1.f,
                            float(y - vp[1]) / float(vp[3]) * 2.f - 1.f, depth * 2.f - 1.f, 1.f};
    const auto p = opengl::transformVector(inverse, point);
    // A zero w has no finite point, and the division below would fail.
    if (p[3] == 0.f)
        return false;
    *out = {double(p[0] / p[3]), double(p[1] / p[3]), double(p[2] / p[3])};
    return true;
}

// Reads the depth under a widget position and unprojects it. Returns false outside the viewport,
// on background or when unproject() fails. The context must be current, as this method does not
// see to it.
bool OpenGL_Utility::pickWorldPoint(int x, int y, opengl::double3 *out)
{
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // y counts from the top; GL rows from the bottom.
    const int row = vp[3] - 1 - y;
    if (x < 0 || y < 0 || x >= vp[2] || row < 0)
        return false;
    auto *w = dynamic_cast<KOpenGLWidget *>(widget_.data());
    const bool blit = w && QOpenGLFramebufferObject::hasOpenGLFramebufferBlit();
    if (blit)
        w->copyToPickFramebuffer(true);
    // Starts at the far value, so a read that fails and writes nothing counts as background.
    float depth = 1.f;
    glReadPixels(x, row, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Rebinds the normal target before the early return below, so a miss does not leave the pick
    // framebuffer bound.
    if (blit)
        bindDefaultFramebuffer();
    // Depth 1 is the far end of the range, taken here as nothing having been hit.
    if (depth >= 1.f)
        return false;
    // Passes the flipped row, not y, because unproject() counts from the bottom.
    return unproject(x, row, depth, out);
}

// The type of the answer depends on the kind: an integer for memory, a string or string list for
// the text queries, and false for an unknown kind.
QVariant OpenGL_Utility::glInfo(int kind)
{
    if (kind >= opengl::GL_INFO_VIDMEM_BUFFERS && kind <= opengl::GL_INFO_TOTAL_TEXTURES) {
        GLint info[4] = {0, 0, 0, 0};
        const bool current = kind == opengl::GL_INFO_VIDMEM_BUFFERS || kind == opengl::GL_INFO_VIDMEM_TEXTURES;
        const bool buffers = kind == opengl::GL_INFO_VIDMEM_BUFFERS || kind == opengl::GL_INFO_TOTAL_BUFFERS;
        // Both vendors' queries write to the same array. An unsupported one raises GL_INVALID_ENUM
        // and leaves the array alone, so the supported answer survives; with neither, the result
        // is 0. The ATI query fills four integers, hence the array size, and makes no difference
        // between current and total.
        glGetIntegerv(current ? GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
                              : GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX, info);
        glGetIntegerv(buffers ? GL_VBO_FREE_MEMORY_ATI : GL_TEXTURE_FREE_MEMORY_ATI, info);
        // Clears the errors raised by the unsupported queries so that a later checkError() does
        // not report them.
        for (int i = 0; i < 16 && glGetError() == GL_INVALID_ENUM; ++i) {
        }
        return info[0];
    }
    switch (kind) {
    case opengl::GL_INFO_VENDOR: return glText(GL_VENDOR);
    case opengl::GL_INFO_RENDERER: return glText(GL_RENDERER);
    case opengl::GL_INFO_VENDOR_RENDERER: return glText(GL_VENDOR) + QLatin1Char(' ') + glText(GL_RENDERER);
    case opengl::GL_INFO_VERSION: return glText(GL_VERSION);
    case opengl::GL_INFO_GLSL_VERSION: return glText(GL_SHADING_LANGUAGE_VERSION);
    case opengl::GL_INFO_EXTENSIONS: {
        QStringList names;
        GLint n = 0;
        // Core profiles reject the single extension string, so the indexed query is tried first.
        // Where its entry point is missing, n stays 0 and the string is used below.
        if (glGetStringi) {
            glGetIntegerv(GL_NUM_EXTENSIONS, &n);
            while (glGetError() != GL_NO_ERROR) {
            }
            for (GLint i = 0; i < n; ++i)
                if (const GLubyte *e = glGetStringi(GL_EXTENSIONS, GLuint(i)))
                    names << QString::fromLatin1(reinterpret_cast<const char *>(e));
        }
        // The old string separates names with spaces and may end in one, which would otherwise
        // yield an empty name.
        if (n <= 0)
            names = glText(GL_EXTENSIONS).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return names;
    }
    default: return false;
    }
}

// Returns a status, not a boolean: 0 means the feature is usable, so callers compare with 0.
int OpenGL_Utility::supports(int feature) { return KGL::featureStatus(feature); }

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 gives 255, 128, 0.
// Higher bits are ignored.
void OpenGL_Utility::unpackColor(int rgb, unsigned char *r, unsigned char *g, unsigned char *b) const
{
    *r = (rgb >> 16) & 0xFF;
    *g = (rgb >> 8) & 0xFF;
    *b = rgb & 0xFF;
}

// Inverse of unpackColor(): 255, 128, 0 gives 0xFF8000. The top byte stays zero, so no alpha is
// carried.
int OpenGL_Utility::packColor(unsigned char r, unsigned char g, unsigned char b) const
{
    return int(r) << 16 | int(g) << 8 | int(b);
}

opengl::IModelViewMemento *OpenGL_Utility::saveMatrices() { return new opengl::ModelViewMemento(this); }
opengl::IGLPicker *OpenGL_Utility::createPicker() { return new opengl::GLPicker(this); }
// The write masks apply to glClear() too, so a buffer has to be writable again before it can be
// cleared.
void OpenGL_Utility::enableColorWrite() { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }
void OpenGL_Utility::disableColorWrite() { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }
void OpenGL_Utility::enableDepthWrite() { glDepthMask(GL_TRUE); }
void OpenGL_Utility::disableDepthWrite() { glDepthMask(GL_FALSE); }

// Resets the projection as well as the model-view matrix, but leaves the saved stack alone.
void OpenGL_Utility::loadIdentity()
{
    *modelView_ = opengl::identityMatrix();
    *projection_ = opengl::identityMatrix();
}

// The new matrix is the right-hand factor, so it acts on vertices before the transform already in
// place. Calls therefore take effect in reverse order, as with the classic GL matrix functions.
void OpenGL_Utility::multMatrix(const float *m) { *modelView_ = opengl::multiplyMatrix(modelView_->data(), m); }
void OpenGL_Utility::multMatrix(const double *m) { multMatrix(opengl::toFloatMatrix(m).data()); }
void OpenGL_Utility::translate(const opengl::float3 *v) { *modelView_ = opengl::translateMatrix(modelView_->data(), *v); }
// Narrowing to float keeps 24 significant bits: 16777217.0 becomes 16777216. Large coordinates
// should be made relative before they get here.
void OpenGL_Utility::translate(const opengl::double3 *v)
{
    const opengl::float3 f = opengl::toFloat3(*v);
    translate(&f);
}
void OpenGL_Utility::rotate(float angle, const opengl::float3 *axis)
{
    *modelView_ = opengl::rotateMatrix(modelView_->data(), angle, *axis);
}
void OpenGL_Utility::rotate(float angle, const opengl::double3 *axis)
{
    const opengl::float3 f = opengl::toFloat3(*axis);
    rotate(angle, &f);
}
// Reads one float and scales all axes by it: a value of 2 becomes {2, 2, 2}. A pointer to three
// separate factors needs the float3 overload.
void OpenGL_Utility::scale(const float *s)
{
    const opengl::float3 f{*s, *s, *s};
    scale(&f);
}
void OpenGL_Utility::scale(const opengl::double3 *v)
{
    const opengl::float3 f = opengl::toFloat3(*v);
    scale(&f);
}
void OpenGL_Utility::scale(const opengl::float3 *v) { *modelView_ = opengl::scaleMatrix(modelView_->data(), *v); }

// Saves the model-view matrix only; changes to the projection are not undone by popMatrix().
void OpenGL_Utility::pushMatrix() { stack_.push_back(*modelView_); }

void OpenGL_Utility::popMatrix()
{
    // back() on an empty vector is undefined, so an unmatched pop warns and keeps the current
    // matrix.
    if (stack_.empty()) {
        vyr_warning("popMatrix without a matching pushMatrix\n");
        return;
    }
    *modelView_ = stack_.back();
    stack_.pop_back();
}

// Reads exactly 16 floats and overwrites the matrix in place, so pointers from projectionMatrix()
// stay valid.
void OpenGL_Utility::setProjectionMatrix(const float *m) { std::copy(m, m + 16, projection_->begin()); }
void OpenGL_Utility::setModelViewMatrix(const float *m) { std::copy(m, m + 16, modelView_->begin()); }

opengl::Texture *OpenGL_Utility::createByteTexture()
{
    return new opengl::ByteTexture(supports(GL_FEATURE_RG_TEXTURES) == 0 ? 18u : 2u);
}

// Accepts only the component type and channel pairs in the table and returns null for the rest.
// The caller receives a raw pointer.
opengl::Texture *OpenGL_Utility::createTexture(const vyrImage &image)
{
    struct Format { int componentType, channels; bool isFloat; unsigned flags; };
    static constexpr Format kFormats[] = {
        {1, 3, false, opengl::TEXTURE_LINEAR},
        {1, 4, false, opengl::TEXTURE_LINEAR | opengl::TEXTURE_ALPHA},
        {3, 3, true, opengl::TEXTURE_LINEAR},
        {3, 4, true, opengl::TEXTURE_LINEAR | opengl::TEXTURE_ALPHA},
    };
    for (const Format &f : kFormats) {
        if (f.componentType != image.component_type || f.channels != image.channels)
            continue;
        // A record whose pixels do not cover its size would be read past its end.
        const size_t bytes = size_t(f.isFloat ? 4 : 1) * size_t(f.channels);
        // The size test divides instead of multiplying, so huge dimensions cannot overflow. For
        // 100 by 50 pixels of 16 bytes, 80000 bytes give 5000 pixels and 50 rows, which passes;
        // 79999 bytes give only 49 full rows and are refused. The sign tests come first and also
        // rule out division by zero.
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() / bytes / size_t(image.width) < size_t(image.height))
            return nullptr;
        opengl::Texture *t = f.isFloat ? static_cast<opengl::Texture *>(new opengl::FloatTexture(f.flags))
                                       : new opengl::ByteTexture(f.flags);
        t->upload(image.width, image.height, f.channels, image.pixels.data());
        return t;
    }
    return nullptr;
}

opengl::Texture *OpenGL_Utility::createTexture(const QImage &image)
{
    // convertToGLFormat() flips the rows to GL's bottom-up order and yields RGBA bytes, hence the
    // fixed four channels in the upload.
    const QImage gl = QGLWidget::convertToGLFormat(image);
    auto *t = new opengl::ByteTexture(6);
    t->upload(gl.width(), gl.height(), 4, gl.constBits());
    return t;
}

// Creates a plain GL texture whose name the caller must release with deleteTexture(). It stays
// bound to GL_TEXTURE_2D on return.
int OpenGL_Utility::uploadTexture(const QImage &image, GLuint *id)
{
    const QImage gl = QGLWidget::convertToGLFormat(image);
    glGenTextures(1, id);
    glBindTexture(GL_TEXTURE_2D, *id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, gl.width(), gl.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, gl.constBits());
    // Only level 0 is uploaded, while GL's default minifying filter expects mipmaps. Without this
    // setting the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return checkResult(__LINE__, kSource);
}

// GL silently ignores the name 0, so deleting an unset texture still succeeds.
int OpenGL_Utility::deleteTexture(GLuint id)
{
    glDeleteTextures(1, &id);
    return checkResult(__LINE__, kSource);
}

// On a return of 7 nothing is written to id.
int OpenGL_Utility::createFramebuffer(GLuint *id)
{
    if (supports(GL_FEATURE_FRAMEBUFFERS) != 0)
        return 7;
    glGenFramebuffers(1, id);
    return checkResult(__LINE__, kSource);
}

int OpenGL_Utility::deleteFramebuffer(GLuint id)
{
    if (supports(GL_FEATURE_FRAMEBUFFERS) != 0)
        return 7;
    glDeleteFramebuffers(1, &id);
    return checkResult(__LINE__, kSource);
}

int OpenGL_Utility::bindDefaultFramebuffer()
{
    if (supports(GL_FEATURE_FRAMEBUFFERS) != 0)
        return 7;
    auto *w = dynamic_cast<KOpenGLWidget *>(widget_.data());
    // A QOpenGLWidget draws into its own framebuffer object, so binding 0 would miss it. 0 is used
    // only when no widget is left.
    glBindFramebuffer(GL_FRAMEBUFFER, w ? w->currentFramebuffer() : widget_ ? widget_->defaultFramebufferObject() : 0);
    return checkResult(__LINE__, kSource);
}

// Leaves the framebuffer bound, also when it returns 5, so callers go back with
// bindDefaultFramebuffer().
int OpenGL_Utility::attachFramebuffer(GLuint colour, GLuint framebuffer, GLuint depth)
{
    if (supports(GL_FEATURE_FRAMEBUFFERS) != 0 || !glDrawBuffers)
        return 7;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindTexture(GL_TEXTURE_2D, colour);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    // A depth of 0 makes no attachment call, so a depth texture attached earlier stays attached.
    if (depth) {
        glBindTexture(GL_TEXTURE_2D, depth);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return 5;
    return checkResult(__LINE__, kSource);
}

void OpenGL_Utility::deleteGeometry(IGLGeometry *g) { delete g; }

// Keeps the geometry alive until this context is destroyed, and hands back a weak reference that
// does not prolong its life. Each call adds an entry, duplicates included.
std::weak_ptr<IGLGeometry> OpenGL_Utility::retainGeometry(const std::shared_ptr<IGLGeometry> &g)
{
    retained_.push_back(g);
    return g;
}

// Uses the cache's default key kind, not the GroupKeys under which group geometry is stored. Null
// when nothing is cached.
std::shared_ptr<IGLGeometry> OpenGL_Utility::cachedGeometry(int id)
{
    GeometryCache &cache = GeometryCache::instance();
    return cache.contains(id) ? cache.find(id) : nullptr;
}

// The id alone decides a cache hit, and the mesh is not compared. A changed mesh under an old id
// yields the old geometry while the entry remains.
std::shared_ptr<IGLGeometry> OpenGL_Utility::geometryForMesh(const vyrTrimesh &mesh, int id)
{
    if (auto g = cachedGeometry(id))
        return g;
    auto g = std::make_shared<GLGeometryVyrTrimesh>();
    g->build(mesh, false);
    GeometryCache::instance().insert(g, id);
    checkError(__LINE__, kSource);
    return g;
}

// The caller owns the result. A GL error is only logged, so a non-null pointer does not prove that
// the upload worked; the same holds for the overloads below.
GLGeometryVectors *OpenGL_Utility::createVectorGeometry(int mode, const std::vector<float> &positions,
                                                        const std::vector<float> &normals,
                                                        const std::vector<int> &colours)
{
    auto *g = new GLGeometryVectors(this);
    g->setWithNormalsAndColours(mode, positions, normals, colours);
    checkError(__LINE__, kSource);
    return g;
}

GLGeometryVectors *OpenGL_Utility::createVectorGeometry(int mode, const std::vector<float> &positions,
                                                        const std::vector<float> &normals)
{
    auto *g = new GLGeometryVectors(this);
    g->setWithNormals(mode, positions, normals);
    checkError(__LINE__, kSource);
    return g;
}

GLGeometryVectors *OpenGL_Utility::createVectorGeometry(int mode, const std::vector<float> &positions)
{
    auto *g = new GLGeometryVectors(this);
    g->setPositions(mode, positions);
    checkError(__LINE__, kSource);
    return g;
}

GLGeometryVectors *OpenGL_Utility::createVectorGeometry(int mode, const std::vector<float> &positions,
                                                        const std::vector<float> &uvs,
                                                        const std::vector<uint32_t> &indices)
{
    auto *g = new GLGeometryVectors(this);
    g->setTexturedIndexed(mode, positions, uvs, indices);
    checkError(__LINE__, kSource);
    return g;
}

// Empties GL's error queue and returns true when it was already empty. An error may stem from an
// earlier unchecked call, so the logged line marks where it was noticed, not where it arose.
bool OpenGL_Utility::checkError(int line, const char *file)
{
    bool ok = true;
    // Bounded: a lost context may answer errors for ever.
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        ok = false;
        vyr_warning("GL error 0x%04x at %s:%d\n", unsigned(e), file, line);
    }
    return ok;
}
