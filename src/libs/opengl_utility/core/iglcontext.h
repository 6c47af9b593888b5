// The one drawing interface of the OpenGL views.
#pragma once

#include "libs/opengl_utility/core/glinclude.h"

#include "libs/opengl_utility/core/glmatrix.h"

#include <QVariant>

#include <memory>
#include <vector>

// These types live in the global namespace, so they are declared before opengl opens; declared
// inside it, they would be different types. Only pointers, references and shared_ptr use them
// here, so code that looks inside one must include its definition.
class QImage;
class QOpenGLWidget;
class IGLGeometry;
class GLGeometryBodyGroup;
class GLGeometryVectors;
struct vyrTrimesh;
struct vyrGroup;
struct vyrScene;
struct vyrImage;

namespace opengl {

class IGLShaderContext;
class IGLPicker;
class IModelViewMemento;
class Texture;
class ViewInfo;

// Kinds of glInfo.
enum GLInfoKind { GL_INFO_VIDMEM_BUFFERS = 0, GL_INFO_VIDMEM_TEXTURES = 1, GL_INFO_TOTAL_BUFFERS = 2,
                  // glInfo takes a plain int, to which these unscoped values convert without a
                  // cast. They are written out, so a new kind can be added without shifting the
                  // others.
                  GL_INFO_TOTAL_TEXTURES = 3, GL_INFO_VENDOR = 4, GL_INFO_RENDERER = 5,
                  GL_INFO_VENDOR_RENDERER = 6, GL_INFO_VERSION = 7, GL_INFO_GLSL_VERSION = 8,
                  GL_INFO_EXTENSIONS = 9 };

// Purely abstract: an implementation has to define each method before it can be created, so a
// method added here must be added there too. The picker and the matrix guard reach the drawing
// state only through this interface.
class IGLContext {
public:
    virtual ~IGLContext() = default;
    virtual bool isReady() const = 0;
    virtual void makeCurrent() = 0;
    virtual IGLShaderContext *shaderContext() = 0;
    virtual void setViewInfo(ViewInfo *view) = 0;
    virtual ViewInfo *viewInfo() const = 0;
    // The point comes back through out and success through the result; check the result before
    // using the point.
    virtual bool unproject(int x, int y, float depth, double3 *out) = 0;
    virtual bool pickWorldPoint(int x, int y, double3 *out) = 0;
    virtual QVariant glInfo(int kind) = 0;
    virtual int supports(int feature) = 0;
    virtual void unpackColor(int rgb, unsigned char *r, unsigned char *g, unsigned char *b) const = 0;
    // GLPicker passes each new nearest pixel through this to get its id. It should undo
    // unpackColor, or picked ids would not match the drawn ones, and should not yield -1, which
    // means no hit there.
    virtual int packColor(unsigned char r, unsigned char g, unsigned char b) const = 0;
    // GLPicker casts this to KOpenGLWidget and goes without a pick framebuffer when the cast
    // fails.
    virtual QOpenGLWidget *widget() const = 0;
    // ModelViewMemento restores in its destructor, so the lifetime of such an object marks the
    // span in which the matrix may be changed.
    virtual IModelViewMemento *saveMatrices() = 0;
    // A GLPicker keeps the pick framebuffer bound until it is destroyed, so it should not be held
    // longer than the pick needs.
    virtual IGLPicker *createPicker() = 0;
    virtual void enableColorWrite() = 0;
    virtual void disableColorWrite() = 0;
    virtual void enableDepthWrite() = 0;
    virtual void disableDepthWrite() = 0;
    virtual void loadIdentity() = 0;
    // The pointer type picks the float or the double version, here and in the pairs below; a bare
    // nullptr would be ambiguous.
    virtual void multMatrix(const float *m) = 0;
    virtual void multMatrix(const double *m) = 0;
    virtual void translate(const float3 *v) = 0;
    virtual void translate(const double3 *v) = 0;
    virtual void rotate(float angle, const float3 *axis) = 0;
    virtual void rotate(float angle, const double3 *axis) = 0;
    virtual void scale(const float *s) = 0;
    virtual void scale(const double3 *v) = 0;
    virtual void scale(const float3 *v) = 0;
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual void setProjectionMatrix(const float *m) = 0;
    virtual float *projectionMatrix() = 0;
    virtual void setModelViewMatrix(const float *m) = 0;
    // Must point to 16 floats: ModelViewMemento copies that many from it and later hands them to
    // setModelViewMatrix. The pointer is not const, so callers can also write through it.
    virtual float *modelViewMatrix() = 0;
    virtual Texture *createByteTexture() = 0;
    virtual Texture *createTexture(const vyrImage &image) = 0;
    virtual Texture *createTexture(const QImage &image) = 0;
    // The texture name is returned through id; the int is a separate result. createFramebuffer has
    // the same shape.
    virtual int uploadTexture(const QImage &image, GLuint *id) = 0;
    virtual int deleteTexture(GLuint id) = 0;
    virtual int createFramebuffer(GLuint *id) = 0;
    virtual int deleteFramebuffer(GLuint id) = 0;
    virtual int bindDefaultFramebuffer() = 0;
    virtual int attachFramebuffer(GLuint colour, GLuint framebuffer, GLuint depth) = 0;
    virtual int drawGeometry(IGLGeometry *g) = 0;
    virtual void drawFullScreenQuad() = 0;
    virtual void drawBillboard(const float3 *pos, float w, float h, float d) = 0;
    virtual int drawPointMarker(float size) = 0;
    virtual int applyMatrices() = 0;
    virtual int drawBox(const double3 *min, const double3 *max, bool wire) = 0;
    virtual int drawCameraMesh() = 0;
    virtual int drawCamera(float size, const double3 *dir, const double3 *up, const double3 *pos) = 0;
    virtual int drawRing() = 0;
    virtual int drawDashedRing() = 0;
    virtual int drawArrow() = 0;
    virtual int drawScaleHandle() = 0;
    virtual int drawWireCylinder() = 0;
    virtual int drawWireSphere() = 0;
    virtual int drawWireBox(const double3 *min, const double3 *max) = 0;
    virtual int drawThinTube() = 0;
    virtual int drawThickTube() = 0;
    virtual int drawLongLine() = 0;
    virtual int drawCircle(float radius) = 0;
    virtual int drawSphere(float radius, bool cullBackFaces) = 0;
    virtual int drawSkyCube() = 0;
    virtual int drawTriangle(const float3 *a, const float3 *b, const float3 *c) = 0;
    virtual int drawAxes(const double3 *pos) = 0;
    virtual int drawCube() = 0;
    virtual int drawCylinder() = 0;
    virtual void deleteGeometry(IGLGeometry *g) = 0;
    virtual std::shared_ptr<IGLGeometry> geometryForMesh(const vyrTrimesh &mesh, int id) = 0;
    virtual std::shared_ptr<GLGeometryBodyGroup> geometryForGroup(const vyrGroup &group, vyrScene &scene) = 0;
    virtual GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions,
                                                    const std::vector<float> &normals,
                                                    const std::vector<int> &colours) = 0;
    virtual GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions,
                                                    const std::vector<float> &normals) = 0;
    virtual GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions) = 0;
    // Here the second vector holds uvs, not normals as in the overloads above. Only the element
    // type of the last vector tells the two four-argument forms apart: with int instead of
    // uint32_t, indices would be taken as colours and uvs as normals. The arguments match the
    // fields of MeshData.
    virtual GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions,
                                                    const std::vector<float> &uvs,
                                                    const std::vector<uint32_t> &indices) = 0;
    virtual int initialize(QOpenGLWidget *widget) = 0;
    // line and file name the place of the call, so they are meant to be passed from there.
    virtual bool checkError(int line, const char *file) = 0;
};

} // namespace opengl
