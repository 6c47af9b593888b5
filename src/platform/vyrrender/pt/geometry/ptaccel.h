// Ray queries on Embree: one BVH per mesh, a top-level BVH of instances.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include <embree3/rtcore.h>

#include "vyrrender/pt/ptmath.h"

namespace vyr::pt {

constexpr uint32_t kNoHit = 0xFFFFFFFFu;

struct Hit {
    float t = kInfinity;
    uint32_t instance = kNoHit;
    uint32_t prim = kNoHit;
    // Barycentrics: p = (1 - u - v) p0 + u p1 + v p2.
    float u = 0, v = 0;

    bool valid() const { return instance != kNoHit; }
};

// Embree's column-major 3x4 form of a row-vector object-to-world matrix:
// the columns are the images of x, y, z and the translation.
std::array<float, 12> embreeTransform(const vyrMatrix &objectToWorld);

struct AccelInstance {
    uint32_t mesh = 0;
    std::array<float, 12> transform{};
};

// A ray in Embree's form, and with an empty hit record.
inline void fillRay(RTCRay &r, const Ray &ray)
{
    r.org_x = ray.origin.x;
    r.org_y = ray.origin.y;
    r.org_z = ray.origin.z;
    r.dir_x = ray.direction.x;
    r.dir_y = ray.direction.y;
    r.dir_z = ray.direction.z;
    r.tnear = ray.tnear;
    r.tfar = ray.tfar;
    r.time = 0.f;
    r.mask = 0xFFFFFFFFu;
    r.id = 0;
    r.flags = 0;
}

inline void fillRayHit(RTCRayHit &rh, const Ray &ray)
{
    fillRay(rh.ray, ray);
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

// What Embree found, as a Hit (none where it met nothing).
inline Hit hitOf(const RTCRayHit &rh)
{
    Hit hit;
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || rh.hit.instID[0] == RTC_INVALID_GEOMETRY_ID)
        return hit;
    hit.t = rh.ray.tfar;
    hit.instance = rh.hit.instID[0];
    hit.prim = rh.hit.primID;
    hit.u = rh.hit.u;
    hit.v = rh.hit.v;
    return hit;
}

// The queries one thread makes while its log is set, in order: benchmarks
// replay a renderer's own rays with them.
struct QueryLog {
    enum Kind : uint8_t {
        Intersect,
        IntersectCoherentRay,  // intersect(ray, true)
        Packet,                // intersectCoherent(): this and the next count - 1 entries
        Occluded,
    };
    struct Entry {
        Ray ray;
        Kind kind = Intersect;
        uint32_t count = 1;
    };
    std::vector<Entry> entries;
};
// Null stops the calling thread's logging.
void setThreadQueryLog(QueryLog *log);
QueryLog *threadQueryLog();

class Accel {
public:
    Accel();
    ~Accel();
    Accel(const Accel &) = delete;
    Accel &operator=(const Accel &) = delete;

    // Drops every mesh BVH and the top level; meshes are then set one by one.
    void resetMeshes(size_t count);
    // The mesh BVHs of `source`, shared (they never change once built); the
    // top level is then set afresh.
    void shareMeshes(const Accel &source);
    // The BVH of mesh `index` (null when it has none), to tell shared ones.
    RTCScene meshScene(size_t index) const { return index < m_meshes.size() ? m_meshes[index] : nullptr; }
    // positions: x, y, z at the start of every stride bytes; indices: three
    // per triangle, all valid.
    void setMesh(size_t index, const float *positions, size_t stride, size_t vertexCount,
                 const uint32_t *indices, size_t triangleCount);
    // Rebuilds the top level. An instance of a missing or empty mesh is left
    // out (rays pass through it).
    void setInstances(const std::vector<AccelInstance> &instances);

    Hit intersect(const Ray &ray, bool coherent = false) const;
    // intersect() of ray i into hits[i] for every i in index[0, n), the ray
    // at byte rayStride * i from rays: the same queries one by one, with
    // the set-up shared. met(i) follows each, while what the hit is read
    // from is still at hand.
    template <class Met>
    void intersectEach(const Ray *rays, size_t rayStride, Hit *hits, const int *index, int n, Met &&met) const;
    // Many rays that start close together in about the same direction (camera
    // rays of a tile): Embree traces them as packets.
    void intersectCoherent(const Ray *rays, Hit *hits, size_t count) const;
    bool occluded(const Ray &ray) const;

    RTCDevice device() const { return m_device; }
    RTCScene scene() const { return m_top; }
    Bounds bounds() const { return m_bounds; }
    // Boxes that hold every placed triangle between them: a few to an
    // instance, one each where there are many, the whole scene's where
    // there are very many.
    const std::vector<Bounds> &partBounds() const { return m_partBounds; }
    // Last error Embree reported (RTC_ERROR_NONE when none).
    RTCError lastError() const { return m_lastError.load(); }

private:
    static void onError(void *user, RTCError code, const char *text);
    void releaseTop();
    void placeParts(const std::vector<AccelInstance> &instances);

    RTCDevice m_device = nullptr;
    RTCScene m_top = nullptr;
    std::vector<RTCScene> m_meshes;
    // Per mesh, boxes of its triangles by where they lie.
    std::vector<std::shared_ptr<const std::vector<Bounds>>> m_meshParts;
    Bounds m_bounds;
    std::vector<Bounds> m_partBounds;
    std::atomic<RTCError> m_lastError{RTC_ERROR_NONE};
};

template <class Met>
void Accel::intersectEach(const Ray *rays, size_t rayStride, Hit *hits, const int *index, int n, Met &&met) const
{
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    const auto *bytes = reinterpret_cast<const unsigned char *>(rays);
    QueryLog *const log = threadQueryLog();
    for (int k = 0; k < n; ++k) {
        const int i = index[k];
        const Ray &ray = *reinterpret_cast<const Ray *>(bytes + rayStride * size_t(i));
        if (log)
            log->entries.push_back({ray, QueryLog::Intersect, 1});
        RTCRayHit rh;
        fillRayHit(rh, ray);
        rtcIntersect1(m_top, &ctx, &rh);
        new (&hits[i]) Hit(hitOf(rh));
        met(i);
    }
}

}  // namespace vyr::pt
