/*
 * Copies meshes or caller vectors into GL buffers, or into client arrays where buffers are
 * unsupported, and records the attribute mask, primitive mode and count needed to draw them. A
 * build or set method stores positions first, then any further attributes, and marks the geometry
 * built at the end; a second fill is refused. The KGL object decides between the two kinds of
 * storage, and inBuffers_ remembers the choice for the destructor. With buffers, both filling and
 * destruction need the GL context to be current.
 */
#include "libs/opengl_utility/core/glgeometry.h"

#include "libs/opengl_utility/core/iglcontext.h"

#include <cstring>

// Takes ownership of gl, so it must come from new and not be shared between geometries; null
// creates a private one.
GLGeometryBase::GLGeometryBase(KGL *gl) : gl_(gl ? gl : new KGL) {}

// An unbuilt geometry has stored nothing, so there is nothing to free. Texture coordinates appear
// only in the buffer branch because setTexturedIndexed refuses to work without buffers.
GLGeometryBase::~GLGeometryBase()
{
    if (!built_)
        return;
    if (inBuffers_) {
        for (uint32_t name : {buffers_.positions, buffers_.indices, buffers_.normals, buffers_.colours, buffers_.uvs})
            if (name)
                gl_->deleteBuffers(1, &name);
    } else {
        delete[] client_.positions;
        delete[] client_.indices;
        delete[] client_.normals;
        delete[] client_.colours;
    }
}

// Leaves the new buffer bound to target, so a run of uploads must end with finishUpload.
uint32_t GLGeometryBase::upload(unsigned target, const void *data, size_t bytes)
{
    GLuint name = 0;
    gl_->genBuffers(1, &name);
    gl_->bindBuffer(target, name);
    glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    return name;
}

// While a buffer is bound, GL takes array and index pointers as offsets into it, so later drawing
// from client memory would read the wrong data without this.
void GLGeometryBase::finishUpload()
{
    gl_->bindBuffer(GL_ARRAY_BUFFER, 0);
    gl_->bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// An empty vector still gets one element, so the pointer is never null; that element is
// uninitialised. The caller owns the array, and the destructor releases it with delete[].
template <class T> T *GLGeometryBase::clientCopy(const std::vector<T> &v)
{
    T *p = new T[v.empty() ? 1 : v.size()];
    if (!v.empty())
        std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// Assigns mask_ afresh, so bits for normals or texture coordinates must be added after this call.
void GLGeometryBase::storePositionsIndices(const std::vector<float> &positions,
                                           const std::vector<uint32_t> *indices)
{
    if (haveBuffers()) {
        buffers_.positions = upload(GL_ARRAY_BUFFER, positions.data(), positions.size() * sizeof(float));
        mask_ = GEOM_POSITIONS;
        if (indices) {
            buffers_.indices = upload(GL_ELEMENT_ARRAY_BUFFER, indices->data(), indices->size() * sizeof(uint32_t));
            mask_ |= GEOM_INDEXED;
        }
        finishUpload();
    } else {
        inBuffers_ = false;
        client_.positions = clientCopy(positions);
        mask_ = GEOM_CLIENT_POSITIONS;
        if (indices) {
            client_.indices = clientCopy(*indices);
            mask_ |= GEOM_CLIENT_INDICES;
        } else {
            mask_ |= GEOM_CLIENT_ARRAYS;
        }
    }
}

// A count of 0 passes even with a null pointer. With 3 vertices, indices 0, 1 and 2 pass and 3 is
// refused.
bool indicesValid(const uint32_t *indices, size_t count, uint32_t vertexCount)
{
    if (count && !indices)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

namespace {

bool meshValid(const vyrTrimesh &mesh)
{
    if (mesh.vertex_count && !mesh.positions)
        return false;
    // Widened before multiplying, so on 64-bit platforms a large triangle count cannot wrap and
    // shorten the check.
    return indicesValid(mesh.indices, size_t(mesh.triangle_count) * 3, mesh.vertex_count);
}

// The unwelded layout: three corners and the face normal per triangle.
void appendFaces(const vyrTrimesh &mesh, std::vector<float> &pos, std::vector<float> &nrm)
{
    // The normal is the cross product of the two edges from the first corner, with a length of
    // twice the triangle's area. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); a triangle
    // without area gives a zero normal. Indices must have passed meshValid, as they are used here
    // unchecked.
    for (uint32_t t = 0; t < mesh.triangle_count; ++t) {
        const float *p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = mesh.positions + 3 * size_t(mesh.indices[3 * t + k]);
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; ++k) {
            pos.insert(pos.end(), p[k], p[k] + 3);
            nrm.insert(nrm.end(), n, n + 3);
        }
    }
}

// Numbers the vertices 0 to n - 1, so the unwelded layout can go through the same indexed storage.
std::vector<uint32_t> sequence(size_t n)
{
    std::vector<uint32_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = uint32_t(i);
    return s;
}

} // namespace

bool GLGeometryVyrTrimesh::build(const vyrTrimesh &mesh, bool withFaceNormals)
{
    if (built_ || !meshValid(mesh))
        return false;
    std::vector<float> positions(mesh.positions, mesh.positions + 3 * size_t(mesh.vertex_count));
    std::vector<uint32_t> indices(mesh.indices, mesh.indices + 3 * size_t(mesh.triangle_count));
    // Face normals need corners that are not shared: a quad of 4 vertices and 2 triangles becomes
    // 6 positions, 6 normals and indices 0 to 5. Without buffers the request is ignored, the
    // shared vertices are stored and no normals bit is set.
    if (withFaceNormals && haveBuffers()) {
        std::vector<float> pos, nrm;
        appendFaces(mesh, pos, nrm);
        const std::vector<uint32_t> seq = sequence(pos.size() / 3);
        storePositionsIndices(pos, &seq);
        buffers_.normals = upload(GL_ARRAY_BUFFER, nrm.data(), nrm.size() * sizeof(float));
        finishUpload();
        mask_ |= GEOM_NORMALS;
    } else {
        storePositionsIndices(positions, &indices);
    }
    built_ = true;
    mode_ = GL_TRIANGLES;
    // Holds for both layouts, as each has three indices per triangle.
    count_ = int(mesh.triangle_count * 3);
    return true;
}

bool GLGeometryBodyGroup::build(const std::vector<vyrTrimesh> &meshes, const std::vector<vyrMatrix> &matrices,
                                bool withFaceNormals)
{
    // Each mesh is paired with the matrix at the same position, so the lists must be equally long.
    // Two empty lists pass and give a built geometry with count 0.
    if (built_ || meshes.size() != matrices.size())
        return false;
    std::vector<float> pos, nrm;
    std::vector<uint32_t> idx;
    size_t triangles = 0;
    const bool buffers = haveBuffers();
    for (size_t i = 0; i < meshes.size(); ++i) {
        const vyrTrimesh &m = meshes[i];
        // Nothing is stored until the loop has ended, so a bad mesh late in the list leaves the
        // geometry unbuilt and still fillable.
        if (!meshValid(m))
            return false;
        triangles += m.triangle_count;
        if (withFaceNormals && buffers) {
            appendFaces(m, pos, nrm);
            continue;
        }
        // Indices are local to their mesh and must be shifted by the vertices merged before it:
        // after a first mesh of 4 vertices, index 2 of the second becomes 6.
        const uint32_t base = uint32_t(pos.size() / 3);
        for (uint32_t v = 0; v < m.vertex_count; ++v) {
            const float *p = m.positions + 3 * size_t(v);
            if (buffers) {
                const vyrVectorf q = matrices[i].transform_pos(vyrVectorf(p[0], p[1], p[2]));
                pos.insert(pos.end(), {q.x, q.y, q.z});
            } else {
                pos.insert(pos.end(), p, p + 3);
            }
        }
        for (size_t k = 0; k < size_t(m.triangle_count) * 3; ++k)
            idx.push_back(m.indices[k] + base);
    }
    if (withFaceNormals && buffers) {
        idx = sequence(pos.size() / 3);
        storePositionsIndices(pos, &idx);
        buffers_.normals = upload(GL_ARRAY_BUFFER, nrm.data(), nrm.size() * sizeof(float));
        finishUpload();
        mask_ |= GEOM_NORMALS;
    } else {
        storePositionsIndices(pos, &idx);
    }
    built_ = true;
    mode_ = GL_TRIANGLES;
    count_ = int(triangles * 3);
    return true;
}

// The context is borrowed, not owned, and is used only by setWithNormalsAndColours, so it must
// still exist then.
GLGeometryVectors::GLGeometryVectors(opengl::IGLContext *context, KGL *gl)
    : GLGeometryBase(gl), context_(context)
{
}

bool GLGeometryVectors::setPositions(int mode, const std::vector<float> &positions)
{
    if (built_)
        return false;
    storePositionsIndices(positions, nullptr);
    mode_ = mode;
    // Three floats make a vertex, so 18 floats give a count of 6.
    count_ = int(positions.size() / 3);
    built_ = true;
    return true;
}

bool GLGeometryVectors::setIndexed(int mode, const std::vector<float> &positions, const std::vector<uint32_t> &indices)
{
    if (built_ || !indicesValid(indices.data(), indices.size(), uint32_t(positions.size() / 3)))
        return false;
    storePositionsIndices(positions, &indices);
    mode_ = mode;
    // With indices the count is theirs, not the vertices': a quad of 4 vertices drawn as two
    // triangles has count 6.
    count_ = int(indices.size());
    built_ = true;
    return true;
}

// Draws the vertices in order, without indices. One normal per position is expected, since the
// count comes from the positions alone.
bool GLGeometryVectors::setWithNormals(int mode, const std::vector<float> &positions, const std::vector<float> &normals)
{
    if (built_)
        return false;
    if (haveBuffers()) {
        buffers_.positions = upload(GL_ARRAY_BUFFER, positions.data(), positions.size() * sizeof(float));
        buffers_.normals = upload(GL_ARRAY_BUFFER, normals.data(), normals.size() * sizeof(float));
        finishUpload();
        mask_ = GEOM_POSITIONS | GEOM_NORMALS;
    } else {
        inBuffers_ = false;
        client_.positions = clientCopy(positions);
        client_.normals = clientCopy(normals);
        mask_ = GEOM_CLIENT_POSITIONS | GEOM_CLIENT_ARRAYS | GEOM_CLIENT_NORMALS;
    }
    mode_ = mode;
    count_ = int(positions.size() / 3);
    built_ = true;
    return true;
}

bool GLGeometryVectors::setWithNormalsAndColours(int mode, const std::vector<float> &positions,
                                                 const std::vector<float> &normals, const std::vector<int> &colours)
{
    if (built_)
        return false;
    std::vector<float> rgb;
    rgb.reserve(colours.size() * 3);
    // Each packed colour becomes three floats from 0 to 1, so channel bytes 255, 51 and 0 are
    // stored as 1, 0.2 and 0. One colour per vertex is expected.
    for (int c : colours) {
        unsigned char r, g, b;
        context_->unpackColor(c, &r, &g, &b);
        rgb.insert(rgb.end(), {r / 255.f, g / 255.f, b / 255.f});
    }
    if (haveBuffers()) {
        buffers_.positions = upload(GL_ARRAY_BUFFER, positions.data(), positions.size() * sizeof(float));
        buffers_.normals = upload(GL_ARRAY_BUFFER, normals.data(), normals.size() * sizeof(float));
        buffers_.colours = upload(GL_ARRAY_BUFFER, rgb.data(), rgb.size() * sizeof(float));
        finishUpload();
        mask_ = GEOM_POSITIONS | GEOM_NORMALS | GEOM_COLOURS;
    } else {
        inBuffers_ = false;
        client_.positions = clientCopy(positions);
        client_.normals = clientCopy(normals);
        client_.colours = clientCopy(rgb);
        mask_ = GEOM_CLIENT_POSITIONS | GEOM_CLIENT_ARRAYS | GEOM_CLIENT_NORMALS | GEOM_CLIENT_COLOURS;
    }
    mode_ = mode;
    count_ = int(positions.size() / 3);
    built_ = true;
    return true;
}

bool GLGeometryVectors::setTexturedIndexed(int mode, const std::vector<float> &positions, const std::vector<float> &uvs,
                                           const std::vector<uint32_t> &indices)
{
    // Without buffers this fails before anything is stored, so the caller has to draw the textured
    // content another way.
    if (built_ || !haveBuffers() || !indicesValid(indices.data(), indices.size(), uint32_t(positions.size() / 3)))
        return false;
    storePositionsIndices(positions, &indices);
    buffers_.uvs = upload(GL_ARRAY_BUFFER, uvs.data(), uvs.size() * sizeof(float));
    finishUpload();
    mask_ |= GEOM_UVS;
    mode_ = mode;
    count_ = int(indices.size());
    built_ = true;
    return true;
}
