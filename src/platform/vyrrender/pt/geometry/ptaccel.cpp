#include "vyrrender/pt/geometry/ptaccel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tbb/task_arena.h>

namespace vyr::pt {

std::array<float, 12> embreeTransform(const vyrMatrix &m)
{
    // Row r of a row-vector matrix is the image of basis vector r, which is
    // column r of Embree's form; the fourth column of vyrMatrix (projective
    // part) has no place in an affine instance and is dropped.
    return {float(m.m[0]),  float(m.m[1]),  float(m.m[2]),
            float(m.m[4]),  float(m.m[5]),  float(m.m[6]),
            float(m.m[8]),  float(m.m[9]),  float(m.m[10]),
            float(m.m[12]), float(m.m[13]), float(m.m[14])};
}

namespace {

// One Embree device for the process: each new device starts and configures
// Embree's thread pool again while the workers of the others are running.
// Made on first use, released at exit; every Accel holds a reference, so one
// that outlives the holder keeps the device alive.
struct SharedDevice {
    SharedDevice() : device(rtcNewDevice(nullptr)) {}
    ~SharedDevice()
    {
        if (device)
            rtcReleaseDevice(device);
    }
    RTCDevice device;
};

RTCDevice sharedDevice()
{
    static SharedDevice shared;
    return shared.device;
}

// Below these sizes Embree builds about as fast on one thread: the build
// runs on the calling thread alone, so that no worker of Embree's pool is
// woken for it (and left spinning beside the tracer's workers), and meshes
// built side by side on the tracer's workers stay one to a thread.
constexpr size_t kOneThreadTriangles = 10000;
constexpr size_t kOneThreadInstances = 1000;

void commit(RTCScene scene, bool small)
{
    if (!small) {
        rtcCommitScene(scene);
        return;
    }
    static thread_local tbb::task_arena alone(1);
    alone.execute([scene] { rtcCommitScene(scene); });
}

}  // namespace

Accel::Accel()
{
    m_device = sharedDevice();
    if (m_device)
        rtcRetainDevice(m_device);
    setInstances({});
}

Accel::~Accel()
{
    resetMeshes(0);
    releaseTop();
    if (m_device)
        rtcReleaseDevice(m_device);
}

namespace {

// The device is shared, so no error function of its can name one Accel:
// Embree keeps each thread's first error, which the building calls collect.
void collectError(RTCDevice device, std::atomic<RTCError> &last)
{
    const RTCError code = rtcGetDeviceError(device);
    if (code != RTC_ERROR_NONE)
        last.store(code);
}

}  // namespace

void Accel::releaseTop()
{
    if (m_top)
        rtcReleaseScene(m_top);
    m_top = nullptr;
}

namespace {

// A mesh's triangles binned by their centres on a grid over the mesh,
// and the box of each bin's (whole) triangles. Embree leaves out a
// triangle with a vertex that is not finite; so do these.
std::vector<Bounds> meshParts(const float *v, const uint32_t *t, size_t triangles)
{
    constexpr int kSide = 4;
    auto triangle = [&](size_t k, Bounds &tri) {
        for (int c = 0; c < 3; ++c) {
            const uint32_t at = t[3 * k + size_t(c)];
            const Vec3 p(v[3 * at], v[3 * at + 1], v[3 * at + 2]);
            if (!isFinite(p))
                return false;
            tri.extend(p);
        }
        return true;
    };
    Bounds all;
    for (size_t k = 0; k < triangles; ++k) {
        Bounds tri;
        if (triangle(k, tri))
            all.extend(tri);
    }
    std::vector<Bounds> bins(kSide * kSide * kSide);
    const Vec3 size = all.hi - all.lo;
    for (size_t k = 0; k < triangles; ++k) {
        Bounds tri;
        if (!triangle(k, tri))
            continue;
        const Vec3 centre = tri.centre();
        int bin = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float f = size[axis] > 0 ? (centre[axis] - all.lo[axis]) / size[axis] : 0.f;
            bin = bin * kSide + std::clamp(int(f * kSide), 0, kSide - 1);
        }
        bins[size_t(bin)].extend(tri);
    }
    bins.erase(std::remove_if(bins.begin(), bins.end(), [](const Bounds &b) { return !(b.lo.x <= b.hi.x); }),
               bins.end());
    return bins;
}

// A mesh's box carried by the instance's transform, in doubles and grown
// a little: Embree's own bounds of the placed triangles lie inside it.
Bounds placedBounds(const Bounds &b, const std::array<float, 12> &m)
{
    Bounds out;
    if (b.empty())
        return out;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {corner & 1 ? b.hi.x : b.lo.x, corner & 2 ? b.hi.y : b.lo.y,
                             corner & 4 ? b.hi.z : b.lo.z};
        for (int axis = 0; axis < 3; ++axis) {
            // Column-major: column c is the image of axis c, column 3 the translation.
            const double w = m[axis] * p[0] + m[3 + axis] * p[1] + m[6 + axis] * p[2] + m[9 + axis];
            lo[axis] = std::min(lo[axis], w);
            hi[axis] = std::max(hi[axis], w);
        }
    }
    double reach = 0;
    for (int axis = 0; axis < 3; ++axis)
        reach = std::max({reach, std::fabs(lo[axis]), std::fabs(hi[axis]), hi[axis] - lo[axis]});
    const double grow = 1e-4 * reach + 1e-6;
    out.lo = Vec3(float(lo[0] - grow), float(lo[1] - grow), float(lo[2] - grow));
    out.hi = Vec3(float(hi[0] + grow), float(hi[1] + grow), float(hi[2] + grow));
    return out;
}

}  // namespace

void Accel::resetMeshes(size_t count)
{
    for (RTCScene s : m_meshes)
        if (s)
            rtcReleaseScene(s);
    m_meshes.assign(count, nullptr);
    m_meshParts.assign(count, nullptr);
}

void Accel::shareMeshes(const Accel &source)
{
    if (&source == this)
        return;
    resetMeshes(0);
    m_meshes = source.m_meshes;
    m_meshParts = source.m_meshParts;
    for (RTCScene s : m_meshes)
        if (s)
            rtcRetainScene(s);
}

void Accel::setMesh(size_t index, const float *positions, size_t stride, size_t vertexCount,
                    const uint32_t *indices, size_t triangleCount)
{
    if (index >= m_meshes.size())
        return;
    if (m_meshes[index])
        rtcReleaseScene(m_meshes[index]);
    m_meshes[index] = nullptr;
    m_meshParts[index] = nullptr;
    if (triangleCount == 0 || vertexCount == 0)
        return;

    RTCGeometry geom = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto *v = static_cast<float *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertexCount));
    auto *t = static_cast<uint32_t *>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), triangleCount));
    if (!v || !t) {
        rtcReleaseGeometry(geom);
        collectError(m_device, m_lastError);
        return;
    }
    const auto *src = reinterpret_cast<const unsigned char *>(positions);
    for (size_t i = 0; i < vertexCount; ++i)
        std::memcpy(v + 3 * i, src + i * stride, 3 * sizeof(float));
    std::memcpy(t, indices, triangleCount * 3 * sizeof(uint32_t));
    m_meshParts[index] = std::make_shared<const std::vector<Bounds>>(meshParts(v, t, triangleCount));
    rtcCommitGeometry(geom);

    RTCScene scene = rtcNewScene(m_device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    commit(scene, triangleCount < kOneThreadTriangles);
    m_meshes[index] = scene;
    collectError(m_device, m_lastError);
}

void Accel::setInstances(const std::vector<AccelInstance> &instances)
{
    releaseTop();
    m_top = rtcNewScene(m_device);
    for (size_t i = 0; i < instances.size(); ++i) {
        const AccelInstance &inst = instances[i];
        if (inst.mesh >= m_meshes.size() || !m_meshes[inst.mesh])
            continue;
        RTCGeometry geom = rtcNewGeometry(m_device, RTC_GEOMETRY_TYPE_INSTANCE);
        rtcSetGeometryInstancedScene(geom, m_meshes[inst.mesh]);
        rtcSetGeometryTimeStepCount(geom, 1);
        rtcSetGeometryTransform(geom, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, inst.transform.data());
        rtcCommitGeometry(geom);
        // The geometry id is the instance index, so hits name the instance.
        rtcAttachGeometryByID(m_top, geom, unsigned(i));
        rtcReleaseGeometry(geom);
    }
    commit(m_top, instances.size() < kOneThreadInstances);
    collectError(m_device, m_lastError);

    RTCBounds b;
    rtcGetSceneBounds(m_top, &b);
    m_bounds = Bounds();
    if (b.lower_x <= b.upper_x) {
        m_bounds.extend(Vec3(b.lower_x, b.lower_y, b.lower_z));
        m_bounds.extend(Vec3(b.upper_x, b.upper_y, b.upper_z));
    }
    placeParts(instances);
}

void Accel::placeParts(const std::vector<AccelInstance> &instances)
{
    // Past these, placing the boxes would cost a pass more than they save.
    constexpr size_t kMostParts = 1024, kMostInstances = 256;
    m_partBounds.clear();
    size_t parts = 0, placed = 0;
    for (const AccelInstance &inst : instances)
        if (inst.mesh < m_meshes.size() && m_meshes[inst.mesh] && m_meshParts[inst.mesh]) {
            parts += m_meshParts[inst.mesh]->size();
            ++placed;
        }
    if (placed > kMostInstances) {
        m_partBounds.push_back(placedBounds(m_bounds, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
        return;
    }
    const bool each = parts <= kMostParts;
    for (const AccelInstance &inst : instances) {
        if (inst.mesh >= m_meshes.size() || !m_meshes[inst.mesh] || !m_meshParts[inst.mesh])
            continue;
        Bounds whole;
        for (const Bounds &part : *m_meshParts[inst.mesh]) {
            if (each)
                m_partBounds.push_back(placedBounds(part, inst.transform));
            whole.extend(part);
        }
        if (!each)
            m_partBounds.push_back(placedBounds(whole, inst.transform));
    }
}

namespace {

thread_local QueryLog *t_queryLog = nullptr;

void logQuery(const Ray &ray, QueryLog::Kind kind, uint32_t count = 1)
{
    if (QueryLog *log = t_queryLog)
        log->entries.push_back({ray, kind, count});
}

}  // namespace

void setThreadQueryLog(QueryLog *log)
{
    t_queryLog = log;
}

QueryLog *threadQueryLog()
{
    return t_queryLog;
}

Hit Accel::intersect(const Ray &ray, bool coherent) const
{
    logQuery(ray, coherent ? QueryLog::IntersectCoherentRay : QueryLog::Intersect);
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    ctx.flags = coherent ? RTC_INTERSECT_CONTEXT_FLAG_COHERENT : RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    RTCRayHit rh;
    fillRayHit(rh, ray);
    rtcIntersect1(m_top, &ctx, &rh);
    return hitOf(rh);
}

void Accel::intersectCoherent(const Ray *rays, Hit *hits, size_t count) const
{
    constexpr size_t kBatch = 64;
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    RTCRayHit batch[kBatch];
    if (t_queryLog)
        for (size_t i = 0; i < count; ++i)
            logQuery(rays[i], QueryLog::Packet, i == 0 ? uint32_t(count) : 0u);
    for (size_t first = 0; first < count; first += kBatch) {
        const size_t n = std::min(kBatch, count - first);
        for (size_t i = 0; i < n; ++i)
            fillRayHit(batch[i], rays[first + i]);
        rtcIntersect1M(m_top, &ctx, batch, unsigned(n), sizeof(RTCRayHit));
        for (size_t i = 0; i < n; ++i)
            hits[first + i] = hitOf(batch[i]);
    }
}

bool Accel::occluded(const Ray &ray) const
{
    logQuery(ray, QueryLog::Occluded);
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    RTCRay r;
    fillRay(r, ray);
    rtcOccluded1(m_top, &ctx, &r);
    return r.tfar < 0.f;
}

}  // namespace vyr::pt
