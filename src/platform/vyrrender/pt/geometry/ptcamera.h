// Primary rays: perspective or orthographic, with an optional thin lens, an
// equirectangular panorama, or a panorama lens (spherical, cube or
// perspective, mono or a stereo pair).
#pragma once

#include "vyrrender/pt/shading/ptdiffuse.h"
#include "vyrrender/pt/ptmath.h"
#include "vyrrender/pt/ptsampler.h"
#include "vyrrender/pt/ptscene.h"

namespace vyr::pt {

class CameraModel {
public:
    void set(const Camera &camera, int width, int height);

    // Ray through the image position (x, y) in pixels, (0, 0) at the top
    // left corner of the image; lens picks the point on the aperture.
    Ray generate(float x, float y, Sample2 lens) const
    {
        Ray ray;
        generate(x, y, lens, ray);
        return ray;
    }
    // The same into a ray in place, field by field.
    void generate(float x, float y, Sample2 lens, Ray &ray) const
    {
        // The common pinhole inline: every camera ray of every pass.
        if (!m_pinhole) {
            ray = generateOther(x, y, lens);
            return;
        }
        ray.origin = m_origin;
        ray.direction = normalize(toWorldDir(Vec3((2.f * x * m_invWidth - 1.f) * m_halfW,
                                                  (1.f - 2.f * y * m_invHeight) * m_halfH, -1.f)));
        ray.tnear = 0.f;
        ray.tfar = kInfinity;
    }
    // generate() of n rays at once, for a camera without a lens: the same
    // rays, four pinhole rays at a time.
    void generate(const float *x, const float *y, int n, Ray *rays) const;
    // Where a ray of this camera left it in the frame: x right, y down, 0..1
    // across the image. False for a panorama, whose frame is no plane.
    bool imagePosition(const Ray &ray, float &x, float &y) const;
    // The same for a point in the world: where it shows in the frame.
    bool imagePosition(const Vec3 &point, float &x, float &y) const
    {
        Ray ray;
        ray.origin = point;
        ray.direction = point - m_origin;
        return imagePosition(ray, x, y);
    }
    // Angle between neighbouring pixels' rays (radians, about; world units
    // for an orthographic camera): how fast a ray's footprint widens.
    float pixelSpread() const { return 2.f * m_halfH * m_invHeight; }
    // Right, up and backward, in world space.
    const Vec3 *axes() const { return m_axis; }
    // Whether generate() reads its lens sample at all.
    bool hasLens() const { return m_lensRadius > 0; }
    // For a pinhole camera, what its rays are made of, and true.
    bool pinhole(diffuse::Pinhole &out) const
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.axis[r][c] = m_axis[r][c];
        for (int c = 0; c < 3; ++c)
            out.origin[c] = m_origin[c];
        out.invWidth = m_invWidth;
        out.invHeight = m_invHeight;
        out.halfW = m_halfW;
        out.halfH = m_halfH;
        return m_pinhole;
    }

    // Where a box can show in a pinhole camera's frame, in pixels.
    enum class Shows { Nowhere, Within, Anywhere };
    // Within: rect holds x0, y0, x1, y1 (a bound, not tight, infinite on a
    // side where the box reaches past the camera's plane). Anywhere for a
    // camera that is not a pinhole.
    Shows imageRect(const Bounds &box, double rect[4]) const;

private:
    Ray generateOther(float x, float y, Sample2 lens) const;
    Ray panoramaRay(float x, float y) const;
    Vec3 toWorldDir(const Vec3 &d) const { return m_axis[0] * d.x + m_axis[1] * d.y + m_axis[2] * d.z; }
    Vec3 toWorldPos(const Vec3 &p) const { return toWorldDir(p) + m_origin; }

    Vec3 m_axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 m_origin;
    float m_invWidth = 1, m_invHeight = 1;
    // Half extent of the image plane at distance 1 (perspective) or of the
    // window (orthographic).
    float m_halfW = 1, m_halfH = 1;
    bool m_pinhole = true;  // perspective without lens or panorama
    bool m_ortho = false;
    bool m_equirect = false;
    float m_lensRadius = 0;
    float m_focalDistance = 1;
    Camera::Panorama m_panorama = Camera::Panorama::None;
    bool m_stereo = false;
    bool m_sideBySide = true;
    float m_halfSeparation = 0;
    float m_poleFade = 0.5f * kPi;
};

}  // namespace vyr::pt
