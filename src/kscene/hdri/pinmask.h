// The shapes of pins on the sphere: which rows and which azimuth spans of a
// row a pin can touch, and for four pixels at a time its coverage, inside
// mask, local coordinates and frame components; and the falloff kernels
// that shape a brush from the centre to the rim. Angles are radians.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "kscene/hdri/ipainter.h"
#include "kscene/hdri/pixelquad.h"

namespace vyr {
namespace hdri {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct PinFrame {
    Vec3 centre, first, second;
};

// The centre direction and the two tangents turned by the rotation.
PinFrame pinFrame(float azimuth, float inclination, float rotation);

struct Span {
    float lo, hi;
};

// Azimuth intervals with -pi <= lo < hi <= pi.
class SpanList {
public:
    SpanList() { m_spans.reserve(16); }
    // Split at the seam into one or two intervals.
    void assign(float lo, float hi);
    void intersect(float lo, float hi);
    void clear() { m_spans.clear(); }
    void sort();
    bool empty() const { return m_spans.empty(); }
    const std::vector<Span> &spans() const { return m_spans; }

private:
    std::vector<Span> m_spans;
    std::vector<Span> m_scratch;
};

struct SphericalCap {
    SphericalCap() = default;
    SphericalCap(const Vec3 &centre, float radius);

    Vec3 centre{0, 0, 1};
    float cosRadius = 0;
    float radius = 1.5707963267948966f;
    float azimuth = 0, inclination = 1.5707963267948966f;
    float cosInclination = 0, sinInclination = 1;

    // False when the row misses the cap; the interval may reach beyond pi.
    bool azimuthSpan(float inclination, float &lo, float &hi) const;
};

class FalloffKernel {
public:
    // For a circle, extent is R; for a rectangle, D (the half diagonal),
    // with its half width and height.
    FalloffKernel(int32_t type, float falloff, float extent, float width, float height);
    int32_t type() const { return m_type; }
    void evaluate(const PixelQuad &quad, float weights[4]) const;

private:
    int32_t m_type;
    float m_k = 0, m_kv = 0, m_c0 = 0, m_q = 0, m_g = 0;
};

class PinMask {
public:
    virtual ~PinMask() = default;
    // Lowest and highest inclination the pin reaches.
    virtual std::pair<float, float> bounds() const = 0;
    virtual void spans(float inclination, SpanList &list) const = 0;
    virtual void evaluate(PixelQuad &quad) const = 0;
    const FalloffKernel &kernel() const { return *m_kernel; }

protected:
    std::unique_ptr<FalloffKernel> m_kernel;
};

class CircleMask : public PinMask {
public:
    CircleMask(const PinCircle &pin, float footprint);
    std::pair<float, float> bounds() const override;
    void spans(float inclination, SpanList &list) const override;
    void evaluate(PixelQuad &quad) const override;

private:
    bool m_half;
    float m_radius, m_invRadius;
    SphericalCap m_cap;
    float m_cosIn, m_sinIn, m_azimuth, m_inclination;
    float m_invFootprint;
    PinFrame m_frame;
};

class RectangleMask : public PinMask {
public:
    RectangleMask(const PinRectangle &pin, float footprint);
    std::pair<float, float> bounds() const override;
    void spans(float inclination, SpanList &list) const override;
    void evaluate(PixelQuad &quad) const override;

    static float halfDiagonal(float width, float height);

private:
    bool m_half;
    float m_width, m_height, m_diagonal;
    bool m_hasCorner;
    float m_inclination;
    SphericalCap m_caps[4];
    PinFrame m_frame;
    float m_invWidth, m_invHeight, m_invFootprint, m_footprint, m_cornerRadius;
};

} // namespace hdri
} // namespace vyr
