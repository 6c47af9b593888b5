// The GL geometries: one engine mesh, a merged group of meshes, and caller
// vectors. Each is filled once and then only read.
#pragma once

#include "libs/opengl_utility/core/iglgeometry.h"
#include "libs/opengl_utility/core/kgl.h"
#include "vyrrender/math/vyrmath.h"
#include "vyrrender/scene/vyrscene.h"

#include <memory>
#include <vector>

namespace opengl { class IGLContext; }

class GLGeometryBase : public IGLGeometry {
public:
    explicit GLGeometryBase(KGL *gl = nullptr);
    ~GLGeometryBase() override;
    bool isValid() const override { return built_; }
    int attributeMask() const override { return mask_; }
    void setAttributeMask(int mask) override { mask_ = mask; }
    int primitiveMode() const override { return mode_; }
    const GeometryClientArrays &clientArrays() const override { return client_; }
    const GeometryBuffers &buffers() const override { return buffers_; }
    int count() const override { return count_; }
    void setId(int id) override { id_ = id; }
    int id() const override { return id_; }
    bool inBuffers() const { return inBuffers_; }
    // Forgets buffer names whose GL context is gone, so nothing is deleted.
    void abandonGL() { if (inBuffers_) buffers_ = GeometryBuffers(); }

protected:
    bool haveBuffers() { return gl_->supports(GL_FEATURE_BUFFERS) == 0; }
    uint32_t upload(unsigned target, const void *data, size_t bytes);
    void finishUpload();
    template <class T> static T *clientCopy(const std::vector<T> &v);
    // Stores positions (and indices when given) in buffers or client memory.
    void storePositionsIndices(const std::vector<float> &positions, const std::vector<uint32_t> *indices);

    std::unique_ptr<KGL> gl_;
    bool built_ = false;
    bool inBuffers_ = true;
    GeometryClientArrays client_;
    GeometryBuffers buffers_;
    int mask_ = 0, mode_ = 0, count_ = 0, id_ = -1;
};

// Index validity: every index below the vertex count.
bool indicesValid(const uint32_t *indices, size_t count, uint32_t vertexCount);

class GLGeometryVyrTrimesh : public GLGeometryBase {
public:
    using GLGeometryBase::GLGeometryBase;
    // False (nothing built) for a mesh whose indices leave its vertices.
    bool build(const vyrTrimesh &mesh, bool withFaceNormals);
};

class GLGeometryBodyGroup : public GLGeometryBase {
public:
    using GLGeometryBase::GLGeometryBase;
    bool build(const std::vector<vyrTrimesh> &meshes, const std::vector<vyrMatrix> &matrices,
               bool withFaceNormals);
    const vyrMatrix &matrix() const { return matrix_; }
    void setMatrix(const vyrMatrix &m) { matrix_ = m; }
    int objectId() const { return objectId_; }
    void setObjectId(int id) { objectId_ = id; }

private:
    vyrMatrix matrix_;
    int objectId_ = -1;
};

class GLGeometryVectors : public GLGeometryBase {
public:
    explicit GLGeometryVectors(opengl::IGLContext *context, KGL *gl = nullptr);
    bool setPositions(int mode, const std::vector<float> &positions);
    bool setIndexed(int mode, const std::vector<float> &positions, const std::vector<uint32_t> &indices);
    bool setWithNormals(int mode, const std::vector<float> &positions, const std::vector<float> &normals);
    bool setWithNormalsAndColours(int mode, const std::vector<float> &positions,
                                  const std::vector<float> &normals, const std::vector<int> &colours);
    bool setTexturedIndexed(int mode, const std::vector<float> &positions, const std::vector<float> &uvs,
                            const std::vector<uint32_t> &indices);

private:
    opengl::IGLContext *context_;
};
