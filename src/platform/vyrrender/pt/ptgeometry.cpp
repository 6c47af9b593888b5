/*
 * Turns scene meshes and instances into the checked form that tracing uses, and rebuilds the
 * surface at a hit from it. prepareMesh() comes first, as prepareInstance() checks its mesh index
 * and triangles against the result. surfacePoint() then indexes without checks and relies on both,
 * while offsetRayOrigin() moves such points off their surface for the next ray.
 */
#include "vyrrender/pt/ptgeometry.h"

#include <cmath>
#include <cstring>

namespace vyr::pt {

namespace {

bool finite(const std::array<float, 12> &m)
{
    for (float v : m)
        if (!std::isfinite(v))
            return false;
    return true;
}

}  // namespace

MeshData prepareMesh(const Mesh &mesh)
{
    MeshData out;
    const size_t n = mesh.positions.size();
    // Normals or uvs count only when there is one per vertex; a partial array is ignored
    // altogether.
    out.hasNormals = n > 0 && mesh.normals.size() == n;
    out.hasUvs = n > 0 && mesh.uvs.size() == n;
    out.vertices.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Vertex &v = out.vertices[i];
        v.p = Vec3(mesh.positions[i]);
        if (out.hasNormals)
            v.n = Vec3(mesh.normals[i]);
        if (out.hasUvs)
            v.uv = mesh.uvs[i];
    }
    out.indices.reserve(mesh.indices.size() / 3 * 3);
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        // Triangles with an index out of range are dropped, so surfacePoint() needs no bounds
        // test. Later triangles move up, and hit.prim numbers the kept ones.
        if (a < n && b < n && c < n)
            out.indices.insert(out.indices.end(), {a, b, c});
    }
    return out;
}

InstanceData prepareInstance(const Instance &instance, const std::vector<MeshData> &meshes)
{
    InstanceData out;
    out.mesh = instance.mesh;
    out.material = instance.material;
    out.transform = embreeTransform(instance.objectToWorld);
    const float *m = out.transform.data();
    const Vec3 a(m[0], m[1], m[2]), b(m[3], m[4], m[5]), c(m[6], m[7], m[8]);
    const float det = dot(a, cross(b, c));
    // The index test must stay first, as it guards the meshes[] access after it. Flattened or
    // non-finite transforms are refused because the normal matrix divides by det.
    out.valid = instance.mesh < meshes.size() && meshes[instance.mesh].triangleCount() > 0 &&
                finite(out.transform) && std::isfinite(det) && std::fabs(det) > 1e-30f;
    if (out.valid) {
        // (A^-1)^T = [b x c, c x a, a x b] / det for A = [a b c].
        const float inv = 1.f / det;
        out.normalMatrix[0] = cross(b, c) * inv;
        out.normalMatrix[1] = cross(c, a) * inv;
        out.normalMatrix[2] = cross(a, b) * inv;
    }
    return out;
}

SurfacePoint surfacePoint(const MeshData &mesh, const InstanceData &instance, const Hit &hit)
{
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    const float b0 = 1.f - hit.u - hit.v;
    const Vertex &v0 = mesh.vertices[tri[0]], &v1 = mesh.vertices[tri[1]], &v2 = mesh.vertices[tri[2]];
    SurfacePoint sp;
    sp.p = instance.point(v0.p * b0 + v1.p * hit.u + v2.p * hit.v);
    sp.ng = normalize(instance.normal(cross(v1.p - v0.p, v2.p - v0.p)));
    sp.ns = sp.ng;
    if (mesh.hasNormals) {
        const Vec3 ns = normalize(instance.normal(v0.n * b0 + v1.n * hit.u + v2.n * hit.v));
        // Vertex normals that cancel out give no usable direction; then the geometric normal
        // stays. A unit vector passes the 0.5 test, a zero one fails.
        if (isFinite(ns) && dot(ns, ns) > 0.5f)
            sp.ns = ns;
    }
    if (mesh.hasUvs)
        sp.uv = {v0.uv.u * b0 + v1.uv.u * hit.u + v2.uv.u * hit.v, v0.uv.v * b0 + v1.uv.v * hit.u + v2.uv.v * hit.v};
    return sp;
}

Vec3 offsetRayOrigin(const Vec3 &p, const Vec3 &n)
{
    constexpr float kOrigin = 1.f / 32.f;
    constexpr float kFloatScale = 1.f / 65536.f;
    constexpr float kIntScale = 256.f;
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
        // A step in units of the float's last place, so it grows with the coordinate: 1.0 with n =
        // 1 moves by 256 steps to about 1.00003.
        const int32_t offset = int32_t(kIntScale * n[i]);
        const float v = p[i];
        int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Raising the bits of a negative float moves it away from zero, so the offset changes sign
        // there.
        bits += v < 0 ? -offset : offset;
        float moved;
        std::memcpy(&moved, &bits, sizeof moved);
        // Near zero those steps become vanishingly small, so a fixed distance is used: 0.01 with n
        // = 1 becomes about 0.010015.
        out[i] = std::fabs(v) < kOrigin ? v + kFloatScale * n[i] : moved;
    }
    return out;
}

}  // namespace vyr::pt
