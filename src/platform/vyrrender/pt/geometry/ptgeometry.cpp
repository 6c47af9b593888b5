#include "vyrrender/pt/geometry/ptgeometry.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace vyr::pt {

namespace {

bool finite(const std::array<float, 12> &m)
{
    for (float v : m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Per vertex, the sum of its triangles' directions of increasing u
// (weighted by their area in texture space), made orthogonal to the
// vertex normal, and the side on which v increases.
void computeTangents(MeshData &mesh)
{
    const size_t n = mesh.vertices.size();
    std::vector<Vec3> tu(n), tv(n);
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t k[3] = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
        const Vertex &a = mesh.vertices[k[0]], &b = mesh.vertices[k[1]], &c = mesh.vertices[k[2]];
        const Vec3 e1 = b.p - a.p, e2 = c.p - a.p;
        const float du1 = b.uv.u - a.uv.u, dv1 = b.uv.v - a.uv.v, du2 = c.uv.u - a.uv.u, dv2 = c.uv.v - a.uv.v;
        const float det = du1 * dv2 - du2 * dv1;
        if (!(std::fabs(det) > 1e-20f))
            continue;
        const float s = det > 0 ? 1.f : -1.f;
        const Vec3 dpdu = (e1 * dv2 - e2 * dv1) * s, dpdv = (e2 * du1 - e1 * du2) * s;
        if (!isFinite(dpdu) || !isFinite(dpdv))
            continue;
        for (uint32_t v : k) {
            tu[v] += dpdu;
            tv[v] += dpdv;
        }
    }
    mesh.tangents.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vertex &v = mesh.vertices[i];
        Vec3 nrm = mesh.hasNormals ? normalize(v.n) : Vec3(0.f);
        Vec3 t = tu[i];
        if (dot(nrm, nrm) > 0.5f)
            t = t - nrm * dot(nrm, t);
        const float l = length(t);
        Tangent &out = mesh.tangents[i];
        out.t = l > 0 && std::isfinite(l) ? t * (1.f / l) : Vec3(0.f);
        out.sign = dot(cross(nrm, out.t), tv[i]) < 0 ? -1.f : 1.f;
    }
}

}  // namespace

MeshData prepareMesh(const Mesh &mesh)
{
    MeshData out;
    const size_t n = mesh.positions.size();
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
    if (n > 0 && mesh.colors.size() == n) {
        out.colors = mesh.colors;
        // A colour that is not finite reads as white, the colour of a mesh without a set.
        for (Vec4 &c : out.colors)
            if (!(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w)))
                c = Vec4(1.f, 1.f, 1.f, 1.f);
    }
    out.indices.reserve(mesh.indices.size() / 3 * 3);
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a < n && b < n && c < n)
            out.indices.insert(out.indices.end(), {a, b, c});
    }
    if (out.hasUvs)
        computeTangents(out);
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

namespace {

// Four lanes, the fourth unused: the same operations in the same order as
// the Vec3 arithmetic, so the results are the same bit for bit, at a third
// of the instructions. Every load reads 16 bytes from 12 that lie inside a
// larger record (a vertex, an instance).
__m128 load3(const Vec3 &v) { return _mm_loadu_ps(&v.x); }
__m128 load3(const float *v) { return _mm_loadu_ps(v); }
template <int I>
__m128 lane(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I)); }

Vec3 store3(__m128 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return {f[0], f[1], f[2]};
}

// a x + b y + c z, summed left to right.
__m128 combine(__m128 a, __m128 b, __m128 c, __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, lane<0>(v)), _mm_mul_ps(b, lane<1>(v))), _mm_mul_ps(c, lane<2>(v)));
}

__m128 interpolate(__m128 a, __m128 b, __m128 c, __m128 w0, __m128 w1, __m128 w2)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, w0), _mm_mul_ps(b, w1)), _mm_mul_ps(c, w2));
}

__m128 cross(__m128 a, __m128 b)
{
    const __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)), b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2));
}

// x x + y y + z z in every lane.
__m128 dot3(__m128 v)
{
    const __m128 sq = _mm_mul_ps(v, v);
    return _mm_add_ps(_mm_add_ss(sq, lane<1>(sq)), lane<2>(sq));
}

// As normalize(): v / |v| unless |v| is zero; also gives |v|^2 before.
__m128 normalize3(__m128 v, float &lengthSquared)
{
    const __m128 d = lane<0>(dot3(v));
    lengthSquared = _mm_cvtss_f32(d);
    const float l = std::sqrt(lengthSquared);
    return l > 0 ? _mm_mul_ps(v, _mm_set1_ps(1.f / l)) : v;
}

}  // namespace

SurfacePoint surfacePoint(const MeshData &mesh, const InstanceData &instance, const Hit &hit)
{
    const uint32_t *tri = &mesh.indices[size_t(hit.prim) * 3];
    const float b0 = 1.f - hit.u - hit.v;
    const Vertex &v0 = mesh.vertices[tri[0]], &v1 = mesh.vertices[tri[1]], &v2 = mesh.vertices[tri[2]];
    const __m128 w0 = _mm_set1_ps(b0), w1 = _mm_set1_ps(hit.u), w2 = _mm_set1_ps(hit.v);
    const float *m = instance.transform.data();
    const __m128 c0 = load3(m), c1 = load3(m + 3), c2 = load3(m + 6), c3 = load3(m + 9);
    const __m128 n0 = load3(instance.normalMatrix[0]), n1 = load3(instance.normalMatrix[1]),
                 n2 = load3(instance.normalMatrix[2]);
    const __m128 p0 = load3(v0.p), p1 = load3(v1.p), p2 = load3(v2.p);
    SurfacePoint sp;
    sp.p = store3(_mm_add_ps(combine(c0, c1, c2, interpolate(p0, p1, p2, w0, w1, w2)), c3));
    float unused;
    const __m128 ng = normalize3(combine(n0, n1, n2, cross(_mm_sub_ps(p1, p0), _mm_sub_ps(p2, p0))), unused);
    sp.ng = store3(ng);
    sp.ns = sp.ng;
    if (mesh.hasNormals) {
        float lengthSquared;
        const __m128 ns =
            normalize3(combine(n0, n1, n2, interpolate(load3(v0.n), load3(v1.n), load3(v2.n), w0, w1, w2)),
                       lengthSquared);
        const Vec3 out = store3(ns);
        if (isFinite(out) && dot(out, out) > 0.5f)
            sp.ns = out;
    }
    if (mesh.hasUvs)
        sp.uv = {v0.uv.u * b0 + v1.uv.u * hit.u + v2.uv.u * hit.v, v0.uv.v * b0 + v1.uv.v * hit.u + v2.uv.v * hit.v};
    return sp;
}

}  // namespace vyr::pt
