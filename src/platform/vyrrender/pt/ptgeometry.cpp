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
    out.positions.reserve(mesh.positions.size());
    for (const vyrVectorf &p : mesh.positions)
        out.positions.emplace_back(p);
    const size_t n = out.positions.size();
    if (mesh.normals.size() == n) {
        out.normals.reserve(n);
        for (const vyrVectorf &v : mesh.normals)
            out.normals.emplace_back(v);
    }
    if (mesh.uvs.size() == n)
        out.uvs = mesh.uvs;
    out.indices.reserve(mesh.indices.size() / 3 * 3);
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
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
    const Vec3 &p0 = mesh.positions[tri[0]], &p1 = mesh.positions[tri[1]], &p2 = mesh.positions[tri[2]];
    SurfacePoint sp;
    sp.p = instance.point(p0 * b0 + p1 * hit.u + p2 * hit.v);
    sp.ng = normalize(instance.normal(cross(p1 - p0, p2 - p0)));
    sp.ns = sp.ng;
    if (!mesh.normals.empty()) {
        const Vec3 n = mesh.normals[tri[0]] * b0 + mesh.normals[tri[1]] * hit.u + mesh.normals[tri[2]] * hit.v;
        const Vec3 ns = normalize(instance.normal(n));
        if (isFinite(ns) && dot(ns, ns) > 0.5f)
            sp.ns = ns;
    }
    if (!mesh.uvs.empty()) {
        const Uv &t0 = mesh.uvs[tri[0]], &t1 = mesh.uvs[tri[1]], &t2 = mesh.uvs[tri[2]];
        sp.uv = {t0.u * b0 + t1.u * hit.u + t2.u * hit.v, t0.v * b0 + t1.v * hit.u + t2.v * hit.v};
    }
    return sp;
}

Vec3 offsetRayOrigin(const Vec3 &p, const Vec3 &n)
{
    constexpr float kOrigin = 1.f / 32.f;
    constexpr float kFloatScale = 1.f / 65536.f;
    constexpr float kIntScale = 256.f;
    Vec3 out;
    for (int i = 0; i < 3; ++i) {
        const int32_t offset = int32_t(kIntScale * n[i]);
        const float v = p[i];
        int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits += v < 0 ? -offset : offset;
        float moved;
        std::memcpy(&moved, &bits, sizeof moved);
        out[i] = std::fabs(v) < kOrigin ? v + kFloatScale * n[i] : moved;
    }
    return out;
}

}  // namespace vyr::pt
