#include "vyrrender/pt/geometry/ptcamera.h"

#include <algorithm>
#include <cmath>

#include "vyrrender/pt/shading/ptsimd.h"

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
    m_equirect = camera.equirectangular && !m_ortho;
    m_panorama = m_ortho ? Camera::Panorama::None : camera.panorama;
    m_stereo = m_panorama != Camera::Panorama::None && camera.stereo;
    m_sideBySide = camera.sideBySide;
    m_halfSeparation = m_stereo ? 0.5f * std::max(0.f, std::isfinite(camera.eyeSeparation) ? camera.eyeSeparation : 0.f) : 0.f;
    m_poleFade = std::isfinite(camera.poleFade) ? std::clamp(camera.poleFade, 0.f, 0.5f * kPi) : 0.5f * kPi;
    if (m_ortho) {
        m_halfH = 0.5f * positiveOr(camera.orthoHeight, 2.f);
    } else {
        const float fov = std::clamp(positiveOr(camera.fovY, 45.f), 1e-3f, 179.f);
        m_halfH = std::tan(0.5f * fov * kPi / 180.f);
    }
    // Each eye of a stereo perspective pair sees half the image.
    const float eyeAspect = !m_stereo ? 1.f : m_sideBySide ? 0.5f : 2.f;
    m_halfW = m_halfH * aspect * (m_panorama == Camera::Panorama::Perspective ? eyeAspect : 1.f);
    m_lensRadius = m_ortho || m_equirect || m_panorama != Camera::Panorama::None ? 0.f : 0.5f * std::max(0.f, std::isfinite(camera.aperture) ? camera.aperture : 0.f);
    m_focalDistance = positiveOr(camera.focalDistance, 1.f);
    m_pinhole = m_panorama == Camera::Panorama::None && !m_equirect && !m_ortho && !(m_lensRadius > 0);
}

CameraModel::Shows CameraModel::imageRect(const Bounds &box, double rect[4]) const
{
    if (!m_pinhole || !isFinite(box.lo) || !isFinite(box.hi))
        return Shows::Anywhere;
    // A point's coordinates along the axes, which need not be of unit
    // length: the ray through pixel (dx, dy) runs along a0 dx + a1 dy - a2.
    double axis[3][3], inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            axis[r][c] = m_axis[r][c];
    const double det = axis[0][0] * (axis[1][1] * axis[2][2] - axis[1][2] * axis[2][1]) -
                       axis[0][1] * (axis[1][0] * axis[2][2] - axis[1][2] * axis[2][0]) +
                       axis[0][2] * (axis[1][0] * axis[2][1] - axis[1][1] * axis[2][0]);
    if (!std::isfinite(det) || det == 0)
        return Shows::Anywhere;
    // The inverse of the matrix whose rows are the axes: a point's
    // coordinates are the point times it.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            inverse[c][r] = (axis[r1][c1] * axis[r2][c2] - axis[r1][c2] * axis[r2][c1]) / det;
        }
    // The box's corners in the camera's frame, forward the distance ahead.
    double q[8][3];
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {double(corner & 1 ? box.hi.x : box.lo.x) - m_origin.x,
                             double(corner & 2 ? box.hi.y : box.lo.y) - m_origin.y,
                             double(corner & 4 ? box.hi.z : box.lo.z) - m_origin.z};
        for (int c = 0; c < 3; ++c)
            q[corner][c] = p[0] * inverse[0][c] + p[1] * inverse[1][c] + p[2] * inverse[2][c];
        q[corner][2] = -q[corner][2];
    }
    // Camera rays go forward from the eye: only the part of the box ahead of
    // its plane can be met. That part's corners are the box's ahead and the
    // points where its edges cross the plane; a point on the plane lies at
    // infinity in the frame, on its side.
    double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
    bool ahead = false;
    auto onPlane = [&](const double *v) {
        ahead = true;
        for (int c = 0; c < 2; ++c) {
            if (v[c] >= 0)
                hi[c] = HUGE_VAL;
            if (v[c] <= 0)
                lo[c] = -HUGE_VAL;
        }
    };
    for (int corner = 0; corner < 8; ++corner) {
        const double *v = q[corner];
        if (v[2] > 0) {
            ahead = true;
            for (int c = 0; c < 2; ++c) {
                lo[c] = std::min(lo[c], v[c] / v[2]);
                hi[c] = std::max(hi[c], v[c] / v[2]);
            }
        } else if (v[2] == 0) {
            onPlane(v);
        }
        for (int bit = 1; bit < 8; bit <<= 1) {
            const double *w = q[corner | bit];
            if ((corner & bit) || !((v[2] > 0 && w[2] < 0) || (v[2] < 0 && w[2] > 0)))
                continue;
            const double t = v[2] / (v[2] - w[2]);
            const double cross[2] = {v[0] + (w[0] - v[0]) * t, v[1] + (w[1] - v[1]) * t};
            onPlane(cross);
        }
    }
    if (!ahead)
        return Shows::Nowhere;
    // The frame's pixels: the image plane's y up, the pixels' down.
    rect[0] = (lo[0] / m_halfW + 1.0) / (2.0 * m_invWidth);
    rect[2] = (hi[0] / m_halfW + 1.0) / (2.0 * m_invWidth);
    rect[1] = (1.0 - hi[1] / m_halfH) / (2.0 * m_invHeight);
    rect[3] = (1.0 - lo[1] / m_halfH) / (2.0 * m_invHeight);
    for (int k = 0; k < 4; ++k)
        if (std::isnan(rect[k]))
            return Shows::Anywhere;
    return Shows::Within;
}

bool CameraModel::imagePosition(const Ray &ray, float &x, float &y) const
{
    if (m_equirect || m_panorama != Camera::Panorama::None)
        return false;
    // The axes are orthogonal; their lengths are divided out.
    auto along = [&](const Vec3 &v, int axis) {
        const float l2 = dot(m_axis[axis], m_axis[axis]);
        return l2 > 0 ? dot(v, m_axis[axis]) / l2 : 0.f;
    };
    float px, py;
    if (m_ortho) {
        const Vec3 p = ray.origin - m_origin;
        px = along(p, 0);
        py = along(p, 1);
    } else {
        const float forward = -along(ray.direction, 2);
        if (!(forward > 0))
            return false;
        px = along(ray.direction, 0) / forward;
        py = along(ray.direction, 1) / forward;
    }
    x = 0.5f * (px / m_halfW + 1.f);
    y = 0.5f * (1.f - py / m_halfH);
    return std::isfinite(x) && std::isfinite(y);
}

namespace {

// Forward, right and up of each cube face in camera space, in the order the
// strip shows them.
struct Face {
    Vec3 forward, right, up;
};
const Face kFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // front
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // back
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // bottom
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // top
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // left
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // right
};

}  // namespace

Ray CameraModel::panoramaRay(float x, float y) const
{
    float u = std::clamp(x * m_invWidth, 0.f, 1.f);
    float v = std::clamp(y * m_invHeight, 0.f, 1.f);
    // -1 the left eye, +1 the right, 0 a single image.
    float eye = 0.f;
    if (m_stereo) {
        float &split = m_sideBySide ? u : v;
        eye = split < 0.5f ? -1.f : 1.f;
        split = std::min(1.f, split < 0.5f ? 2.f * split : 2.f * split - 1.f);
    }
    Vec3 d;
    switch (m_panorama) {
    case Camera::Panorama::Cube: {
        const int face = std::min(5, int(u * 6.f));
        const float su = 2.f * (u * 6.f - float(face)) - 1.f, sv = 1.f - 2.f * v;
        const Face &f = kFaces[face];
        d = f.forward + f.right * su + f.up * sv;
        break;
    }
    case Camera::Panorama::Perspective:
        d = Vec3((2.f * u - 1.f) * m_halfW, (1.f - 2.f * v) * m_halfH, -1.f);
        break;
    default: {
        // As the equirectangular lens: the centre looks forward, the left
        // edge behind, the top straight up.
        const float longitude = (2.f * u - 1.f) * kPi, latitude = (0.5f - v) * kPi;
        const float c = std::cos(latitude);
        d = Vec3(std::sin(longitude) * c, std::sin(latitude), -std::cos(longitude) * c);
        break;
    }
    }
    d = normalize(d);
    Vec3 offset;
    if (eye != 0.f && m_halfSeparation > 0.f) {
        if (m_panorama == Camera::Panorama::Perspective) {
            offset = Vec3(eye * m_halfSeparation, 0.f, 0.f);
        } else {
            // Omni-directional stereo: each eye sits on a circle, offset to
            // the side of the horizontal view direction.
            const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
            if (horizontal > 1e-6f) {
                const float latitude = std::atan2(std::fabs(d.y), horizontal);
                const float span = 0.5f * kPi - m_poleFade;
                const float fade = latitude <= m_poleFade ? 1.f
                                   : span > 0.f       ? std::max(0.f, (0.5f * kPi - latitude) / span)
                                                      : 0.f;
                offset = Vec3(-d.z, 0.f, d.x) * (eye * m_halfSeparation * fade / horizontal);
            }
        }
    }
    Ray ray;
    ray.origin = toWorldPos(offset);
    ray.direction = normalize(toWorldDir(d));
    return ray;
}

void CameraModel::generate(const float *x, const float *y, int n, Ray *rays) const
{
    if (!m_pinhole) {
        for (int i = 0; i < n; ++i)
            generate(x[i], y[i], {0.5f, 0.5f}, rays[i]);
        return;
    }
    using namespace simd;
    const V4 axis[3] = {{F4(m_axis[0].x), F4(m_axis[0].y), F4(m_axis[0].z)},
                        {F4(m_axis[1].x), F4(m_axis[1].y), F4(m_axis[1].z)},
                        {F4(m_axis[2].x), F4(m_axis[2].y), F4(m_axis[2].z)}};
    for (int first = 0; first < n; first += 4) {
        const int lanes = std::min(4, n - first);
        alignas(16) float xs[4], ys[4];
        for (int k = 0; k < 4; ++k) {
            xs[k] = x[first + std::min(k, lanes - 1)];
            ys[k] = y[first + std::min(k, lanes - 1)];
        }
        const F4 dx = (F4(2.f) * F4::load(xs) * F4(m_invWidth) - F4(1.f)) * F4(m_halfW);
        const F4 dy = (F4(1.f) - F4(2.f) * F4::load(ys) * F4(m_invHeight)) * F4(m_halfH);
        const V4 d = normalize(axis[0] * dx + axis[1] * dy + axis[2] * F4(-1.f));
        alignas(16) float out[3][4];
        d.x.store(out[0]);
        d.y.store(out[1]);
        d.z.store(out[2]);
        for (int k = 0; k < lanes; ++k) {
            Ray &ray = rays[first + k];
            ray.origin = m_origin;
            ray.direction = {out[0][k], out[1][k], out[2][k]};
            ray.tnear = 0.f;
            ray.tfar = kInfinity;
        }
    }
}

Ray CameraModel::generateOther(float x, float y, Sample2 lens) const
{
    if (m_panorama != Camera::Panorama::None)
        return panoramaRay(x, y);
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
    const Vec3 focus = dir * m_focalDistance;
    ray.origin = toWorldPos(onLens);
    ray.direction = normalize(toWorldDir(focus - onLens));
    return ray;
}

}  // namespace vyr::pt
