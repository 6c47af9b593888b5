// Prepared meshes and instances, and the surface point a hit describes.
#pragma once

#include <array>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

#include "vyrrender/pt/geometry/ptaccel.h"
#include "vyrrender/pt/system/ptpages.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

// Interleaved and aligned to its size, so that shading a hit touches one
// cache line per vertex: the allocator's 16 bytes left every other vertex
// across two.
struct alignas(32) Vertex {
    Vec3 p;
    Vec3 n;
    Uv uv;
};
static_assert(sizeof(Vertex) == 32);

// The direction of increasing u along the surface at a vertex, and the
// side of v: the tangent frame of normal maps.
struct Tangent {
    Vec3 t;
    float sign = 1.f;
};

// For the arrays that shading reads at random, hit after hit: on 4 KB
// pages a mesh's vertices and indices span hundreds, more than the TLB
// keeps beside Embree's nodes, and each hit's reads (and the prefetches
// ahead of them) waited for page walks.
template <class T>
using HugePageAllocator = RegionAllocator<T, hugepages::Regions>;

struct MeshData {
    std::vector<Vertex, HugePageAllocator<Vertex>> vertices;
    // One per vertex where there are texture coordinates, else empty.
    std::vector<Tangent> tangents;
    // One per vertex where the mesh has its colour set, else empty: apart,
    // since few materials read them.
    std::vector<Vec4> colors;
    bool hasNormals = false;  // else n is zero
    bool hasUvs = false;      // else uv is zero
    std::vector<uint32_t, HugePageAllocator<uint32_t>> indices;

    size_t triangleCount() const { return indices.size() / 3; }
};

// Drops triangles that name missing vertices and per-vertex arrays whose size
// does not match the positions: Embree must never read out of bounds.
MeshData prepareMesh(const Mesh &mesh);

struct InstanceData {
    uint32_t mesh = 0;
    uint32_t material = 0;
    // Column-major 3x4: images of x, y, z, then the translation.
    std::array<float, 12> transform{};
    // Columns of the inverse transpose of the linear part.
    Vec3 normalMatrix[3];
    // False for a missing mesh or a singular or non-finite transform.
    bool valid = false;

    Vec3 point(const Vec3 &p) const
    {
        const float *m = transform.data();
        return {m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9],
                m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10],
                m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11]};
    }
    Vec3 normal(const Vec3 &n) const
    {
        return normalMatrix[0] * n.x + normalMatrix[1] * n.y + normalMatrix[2] * n.z;
    }
    Vec3 direction(const Vec3 &d) const
    {
        const float *m = transform.data();
        return {m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
                m[2] * d.x + m[5] * d.y + m[8] * d.z};
    }
};

InstanceData prepareInstance(const Instance &instance, const std::vector<MeshData> &meshes);

struct SurfacePoint {
    Vec3 p;
    Vec3 ng;  // geometric normal, outside by winding, unit
    Vec3 ns;  // shading normal, unit
    Uv uv;
};

SurfacePoint surfacePoint(const MeshData &mesh, const InstanceData &instance, const Hit &hit);

// Ray origin just off the surface on the side of n, robust at any distance
// from the origin (Waechter and Binder, Ray Tracing Gems ch. 6).
inline Vec3 offsetRayOrigin(const Vec3 &p, const Vec3 &n)
{
    // All three axes at once: the integer step moves a float by a number of
    // units in its last place, away from zero for a positive offset; near
    // the origin, where those units are tiny, a fixed step instead.
    constexpr float kOrigin = 1.f / 32.f;
    constexpr float kFloatScale = 1.f / 65536.f;
    constexpr float kIntScale = 256.f;
    const __m128 v = _mm_set_ps(0.f, p.z, p.y, p.x), d = _mm_set_ps(0.f, n.z, n.y, n.x);
    const __m128i offset = _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(kIntScale), d));
    const __m128i bits = _mm_castps_si128(v);
    // v < 0 ? -offset : offset; -0 takes +offset like the comparison does.
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(v, _mm_setzero_ps()));
    const __m128i signedOffset = _mm_sub_epi32(_mm_xor_si128(offset, below), below);
    const __m128 moved = _mm_castsi128_ps(_mm_add_epi32(bits, signedOffset));
    const __m128 nearOrigin = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(kFloatScale), d));
    const __m128 absV = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 useNear = _mm_cmplt_ps(absV, _mm_set1_ps(kOrigin));
    const __m128 out = _mm_or_ps(_mm_and_ps(useNear, nearOrigin), _mm_andnot_ps(useNear, moved));
    alignas(16) float f[4];
    _mm_store_ps(f, out);
    return {f[0], f[1], f[2]};
}

}  // namespace vyr::pt
