/*
 * Turns a camera description into one world-space ray per image position. set() reduces the
 * description once to axes, half extents of the image plane and reciprocals of the image size,
 * replacing unusable values; generate() only reads these, so it must follow set(). It tries the
 * panorama first, then the parallel view, the pinhole and last the thin lens, the one case that
 * reads the lens sample.
 */
#include "vyrrender/pt/ptcamera.h"

#include <cmath>

namespace vyr::pt {

namespace {

float positiveOr(float v, float fallback)
{
    return std::isfinite(v) && v > 0 ? v : fallback;
}

}  // namespace

void CameraModel::set(const Camera &camera, int width, int height)
{
    const double *m = camera.cameraToWorld.m;
    for (int r = 0; r < 3; ++r)
        m_axis[r] = Vec3(float(m[4 * r]), float(m[4 * r + 1]), float(m[4 * r + 2]));
    m_origin = Vec3(float(m[12]), float(m[13]), float(m[14]));
    m_invWidth = 1.f / float(width > 0 ? width : 1);
    m_invHeight = 1.f / float(height > 0 ? height : 1);

    const float imageAspect = float(width > 0 ? width : 1) / float(height > 0 ? height : 1);
    const float aspect = positiveOr(camera.aspect, imageAspect);
    m_ortho = camera.orthographic;
    // The parallel view wins when both flags are set.
    m_equirect = camera.equirectangular && !m_ortho;
    if (m_ortho) {
        m_halfH = 0.5f * positiveOr(camera.orthoHeight, 2.f);
    } else {
        // Kept below 180 degrees, where the tangent would blow up. A fovY of 90 gives m_halfH =
        // tan(45 degrees) = 1, and an aspect of 1.5 then an m_halfW of 1.5.
        const float fov = std::clamp(positiveOr(camera.fovY, 45.f), 1e-3f, 179.f);
        m_halfH = std::tan(0.5f * fov * kPi / 180.f);
    }
    m_halfW = m_halfH * aspect;
    m_lensRadius = m_ortho || m_equirect ? 0.f : 0.5f * std::max(0.f, std::isfinite(camera.aperture) ? camera.aperture : 0.f);
    m_focalDistance = positiveOr(camera.focalDistance, 1.f);
}

Ray CameraModel::generate(float x, float y, Sample2 lens) const
{
    const float sx = (2.f * x * m_invWidth - 1.f) * m_halfW;
    const float sy = (1.f - 2.f * y * m_invHeight) * m_halfH;
    Ray ray;
    if (m_equirect) {
        // Longitude from the left edge (-180) to the right (+180), latitude
        // from the top (+90) down; the image centre looks along -z.
        const float longitude = (2.f * x * m_invWidth - 1.f) * kPi;
        const float latitude = (0.5f - y * m_invHeight) * kPi;
        const float c = std::cos(latitude);
        ray.origin = m_origin;
        ray.direction = normalize(toWorldDir(Vec3(std::sin(longitude) * c, std::sin(latitude), -std::cos(longitude) * c)));
        return ray;
    }
    if (m_ortho) {
        ray.origin = toWorldPos(Vec3(sx, sy, 0.f));
        ray.direction = normalize(toWorldDir(Vec3(0, 0, -1)));
        return ray;
    }
    const Vec3 dir(sx, sy, -1.f);
    if (m_lensRadius <= 0) {
        ray.origin = m_origin;
        ray.direction = normalize(toWorldDir(dir));
        return ray;
    }
    const Sample2 d = sampleDisk(lens);
    const Vec3 onLens(d.u * m_lensRadius, d.v * m_lensRadius, 0.f);
    // dir has z = -1, so this point lies on the plane m_focalDistance in front of the lens; one
    // image position's rays from all lens points meet there, which keeps that plane sharp.
    const Vec3 focus = dir * m_focalDistance;
    ray.origin = toWorldPos(onLens);
    ray.direction = normalize(toWorldDir(focus - onLens));
    return ray;
}

}  // namespace vyr::pt
