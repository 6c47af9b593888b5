// Prepared meshes and instances, and the surface point a hit describes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vyrrender/pt/geometry/ptaccel.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

// Interleaved, so that shading a hit touches one cache line per vertex.
struct Vertex {
    Vec3 p;
    Vec3 n;
    Uv uv;
};

struct MeshData {
    std::vector<Vertex> vertices;
    bool hasNormals = false;  // else n is zero
    bool hasUvs = false;      // else uv is zero
    std::vector<uint32_t> indices;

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
Vec3 offsetRayOrigin(const Vec3 &p, const Vec3 &n);

}  // namespace vyr::pt
