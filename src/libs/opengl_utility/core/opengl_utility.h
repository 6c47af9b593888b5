// The drawing context of one GL widget.
#pragma once

#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/glprimitives.h"

#include <QPointer>

#include <array>
#include <memory>
#include <vector>

// Forward declarations suffice here because unique_ptr needs the complete type only where it
// destroys its object, which happens in the source file.
class OpenGLPainter;
class GLShaderContext;
class vyrMatrix;

// Drawing context of one widget, obtained from create() and usable for GL work once initialize()
// has returned 0. It owns its matrices, built-in meshes, painter, shader context and view info;
// the plain getters only lend pointers to them.
class OpenGL_Utility : public opengl::IGLContext {
public:
    // The order must match the builder table in opengl_initialize.cpp: Ring is 3 and takes the
    // fourth builder. MeshSlotCount stays last because it sizes both arrays, now 17 entries.
    enum MeshSlot { Box, Sphere, SkyCube, Ring, DashedRing, Arrow, ScaleHandle, WireSphere, WireBox,
                    WireCylinder, ThinTube, ThickTube, LongLine, Camera, Cube, Cylinder, Circle, MeshSlotCount };

    // The caller owns the returned object, which has no widget until initialize() is called.
    static OpenGL_Utility *create();
    // Defined in the source file, where the types held by unique_ptr are complete.
    ~OpenGL_Utility() override;

    // True once both painter and shader context exist.
    bool isReady() const override;
    void makeCurrent() override;
    opengl::IGLShaderContext *shaderContext() override;
    void setViewInfo(opengl::ViewInfo *view) override;
    opengl::ViewInfo *viewInfo() const override { return view_.get(); }
    // Takes y counted from the bottom, unlike pickWorldPoint(), which takes it from the top.
    bool unproject(int x, int y, float depth, opengl::double3 *out) override;
    bool pickWorldPoint(int x, int y, opengl::double3 *out) override;
    QVariant glInfo(int kind) override;
    int supports(int feature) override;
    void unpackColor(int rgb, unsigned char *r, unsigned char *g, unsigned char *b) const override;
    int packColor(unsigned char r, unsigned char g, unsigned char b) const override;
    // Null once the widget has been destroyed, so check it before use.
    QOpenGLWidget *widget() const override { return widget_.data(); }
    // Returns a new object that the caller must delete, as does createPicker().
    opengl::IModelViewMemento *saveMatrices() override;
    opengl::IGLPicker *createPicker() override;
    void enableColorWrite() override;
    void disableColorWrite() override;
    void enableDepthWrite() override;
    void disableDepthWrite() override;
    void loadIdentity() override;
    void multMatrix(const float *m) override;
    void multMatrix(const double *m) override;
    void translate(const opengl::float3 *v) override;
    void translate(const opengl::double3 *v) override;
    void rotate(float angle, const opengl::float3 *axis) override;
    void rotate(float angle, const opengl::double3 *axis) override;
    void scale(const float *s) override;
    void scale(const opengl::double3 *v) override;
    void scale(const opengl::float3 *v) override;
    void pushMatrix() override;
    void popMatrix() override;
    void setProjectionMatrix(const float *m) override;
    // Points at the live matrix, so writing through it changes the state at once; the same goes
    // for modelViewMatrix().
    float *projectionMatrix() override { return projection_->data(); }
    void setModelViewMatrix(const float *m) override;
    float *modelViewMatrix() override { return modelView_->data(); }
    opengl::Texture *createByteTexture() override;
    opengl::Texture *createTexture(const vyrImage &image) override;
    opengl::Texture *createTexture(const QImage &image) override;
    int uploadTexture(const QImage &image, GLuint *id) override;
    int deleteTexture(GLuint id) override;
    // The framebuffer calls return 7 when framebuffers are not supported, besides 0 and 5.
    int createFramebuffer(GLuint *id) override;
    int deleteFramebuffer(GLuint id) override;
    int bindDefaultFramebuffer() override;
    int attachFramebuffer(GLuint colour, GLuint framebuffer, GLuint depth) override;
    int drawGeometry(IGLGeometry *g) override;
    void drawFullScreenQuad() override;
    void drawBillboard(const opengl::float3 *pos, float w, float h, float d) override;
    int drawPointMarker(float size) override;
    int applyMatrices() override;
    int drawBox(const opengl::double3 *min, const opengl::double3 *max, bool wire) override;
    int drawCameraMesh() override;
    int drawCamera(float size, const opengl::double3 *dir, const opengl::double3 *up,
                   const opengl::double3 *pos) override;
    int drawRing() override;
    int drawDashedRing() override;
    int drawArrow() override;
    int drawScaleHandle() override;
    int drawWireCylinder() override;
    int drawWireSphere() override;
    int drawWireBox(const opengl::double3 *min, const opengl::double3 *max) override;
    int drawThinTube() override;
    int drawThickTube() override;
    int drawLongLine() override;
    int drawCircle(float radius) override;
    int drawSphere(float radius, bool cullBackFaces) override;
    int drawSkyCube() override;
    int drawTriangle(const opengl::float3 *a, const opengl::float3 *b, const opengl::float3 *c) override;
    int drawAxes(const opengl::double3 *pos) override;
    int drawCube() override;
    int drawCylinder() override;
    // Deletes geometry obtained from createVectorGeometry(). Never pass it geometry held by a
    // shared_ptr, which would then be deleted twice.
    void deleteGeometry(IGLGeometry *g) override;
    std::shared_ptr<IGLGeometry> geometryForMesh(const vyrTrimesh &mesh, int id) override;
    // Null when the group holds no usable instance, so callers must check.
    std::shared_ptr<GLGeometryBodyGroup> geometryForGroup(const vyrGroup &group, vyrScene &scene) override;
    GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions,
                                            const std::vector<float> &normals,
                                            const std::vector<int> &colours) override;
    GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions,
                                            const std::vector<float> &normals) override;
    GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions) override;
    // With four arguments, the element type of the last vector decides what the third one means:
    // uint32_t indices make it uvs, while int colours make it normals. Passing indices as a vector
    // of int would select the colour overload.
    GLGeometryVectors *createVectorGeometry(int mode, const std::vector<float> &positions,
                                            const std::vector<float> &uvs,
                                            const std::vector<uint32_t> &indices) override;
    int initialize(QOpenGLWidget *widget) override;
    bool checkError(int line, const char *file) override;

    std::weak_ptr<IGLGeometry> retainGeometry(const std::shared_ptr<IGLGeometry> &g);
    std::shared_ptr<IGLGeometry> cachedGeometry(int id);
    bool isCurrent() const;
    // Takes ownership of the painter and destroys the previous one.
    void setPainter(OpenGLPainter *painter);
    OpenGLPainter *painter() const { return painter_.get(); }
    // Number of pushMatrix() calls not yet matched by a pop; comparing it before and after a
    // drawing step shows an imbalance.
    int stackDepth() const { return int(stack_.size()); }
    // Does not build anything: null until ensureMesh() has succeeded for the slot.
    IGLGeometry *mesh(MeshSlot slot) const { return meshes_[slot].get(); }
    // The slot's mesh, built on first use; 0, or 5 when it could not be built.
    int ensureMesh(MeshSlot slot);
    // The last step of geometryForGroup: build, cache and return.
    std::shared_ptr<GLGeometryBodyGroup> groupGeometry(const std::vector<vyrTrimesh> &meshes,
                                                       const std::vector<vyrMatrix> &matrices, int groupId);

private:
    // Private, so that objects are made through create().
    OpenGL_Utility();
    // Turns the boolean of checkError() into the status codes used by the resource methods.
    int checkResult(int line, const char *file) { return checkError(line, file) ? 0 : 5; }
    int drawSlot(MeshSlot slot, bool statusBuilder);
    int drawSlotScaled(MeshSlot slot, float s);
    IGLGeometry *uploadMesh(const opengl::MeshData &data);

    // A QPointer turns null when the widget is destroyed, which is how the destructor knows that
    // the GL context is gone.
    QPointer<QOpenGLWidget> widget_;
    // Indexed by MeshSlot. An empty entry means not built yet and makes ensureMesh() build it.
    std::array<std::unique_ptr<IGLGeometry>, MeshSlotCount> meshes_;
    // Set in the constructor and then overwritten in place, so pointers handed out by the getters
    // stay valid for the life of this object.
    std::unique_ptr<opengl::Matrix> modelView_;
    std::unique_ptr<opengl::Matrix> projection_;
    std::unique_ptr<OpenGLPainter> painter_;
    // Declared after painter_, so member destruction in reverse order would also release it before
    // the painter it points to.
    std::unique_ptr<GLShaderContext> shaderContext_;
    std::unique_ptr<opengl::ViewInfo> view_;
    // Strong references taken by retainGeometry() and released in the destructor.
    std::vector<std::shared_ptr<IGLGeometry>> retained_;
    // Saved model-view matrices, the latest at the back.
    std::vector<opengl::Matrix> stack_;
};
