/*
 * Describes a circular or rectangular pin on the unit sphere, from coarse to fine. A mask's bounds
 * limit the rows, its spans give the azimuth intervals of one row, and its evaluate fills a quad
 * with coverage, inside mask and local coordinates. The falloff kernel turns those coordinates
 * into weights, so a quad has to pass through the mask's evaluate before the kernel's. Bounds and
 * spans may take in too much, for instance both halves of a half pin; mask and coverage settle the
 * single pixel.
 */
#include "kscene/hdri/pinmask.h"

#include <algorithm>
#include <cmath>

#include "kscene/hdri/element.h"

namespace vyr {
namespace hdri {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kOutlineBand = 0.034906585f; // 2 degrees

inline float clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
// Cubic step with zero slope at 0 and 1. It expects x in [0, 1], so callers clamp first.
inline float smooth(float x) { return x * x * (3 - 2 * x); }
inline float dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 combine(const Vec3 &a, float sa, const Vec3 &b, float sb)
{
    return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb};
}

// Pixel direction of lane i.
inline Vec3 direction(const PixelQuad &q, int i)
{
    return {q.cosAzimuth[i] * q.cosInclination[i], q.sinAzimuth[i] * q.cosInclination[i], q.sinInclination[i]};
}

// A kernel of the other family than the shape is taken as its counterpart.
int32_t kernelType(int32_t type, bool circle)
{
    // Outline and None work for both shapes and pass unchanged. Other types stay only if they
    // belong to the shape's family and lie in the range that FalloffKernel has cases for; the rest
    // are mapped across.
    const Falloff f = Falloff(type);
    if (f == Falloff::Outline || f == Falloff::None)
        return type;
    if (circle)
        return isRadialFalloff(f) && type >= 16 && type <= 20 ? type : int32_t(toRadialFalloff(normalizeFalloff(type)));
    return isSquareFalloff(f) && type >= 32 && type <= 37 ? type : int32_t(toSquareFalloff(normalizeFalloff(type)));
}

} // namespace

PinFrame pinFrame(float azimuth, float inclination, float rotation)
{
    // c points at the pin, e along growing azimuth and n along growing inclination. At azimuth 0
    // and inclination 0 they are the x, y and z axes; a rotation of 90 degrees then makes n the
    // first tangent and -e the second.
    const float ca = std::cos(azimuth), sa = std::sin(azimuth);
    const float ci = std::cos(inclination), si = std::sin(inclination);
    const float cr = std::cos(rotation), sr = std::sin(rotation);
    const Vec3 c{ca * ci, sa * ci, si};
    const Vec3 e{-sa, ca, 0};
    const Vec3 n{-ca * si, -sa * si, ci};
    return {c, combine(e, cr, n, sr), combine(n, cr, e, -sr)};
}

// ---------------------------------------------------------------- SpanList

namespace {
int normalise(float lo, float hi, Span out[2])
{
    // Expects an interval that overlaps [-pi, pi]. It can then pass only one end, because passing
    // both would make it longer than a full turn. For example [-3.5, -2.5] becomes [-pi, -2.5] and
    // [2.78, pi].
    if (hi - lo >= kTwoPi) {
        out[0] = {-kPi, kPi};
        return 1;
    }
    if (lo >= -kPi && hi <= kPi) {
        out[0] = {lo, hi};
        return 1;
    }
    if (lo < -kPi) {
        out[0] = {-kPi, hi};
        out[1] = {lo + kTwoPi, kPi};
        return 2;
    }
    out[0] = {-kPi, hi - kTwoPi};
    out[1] = {lo, kPi};
    return 2;
}
} // namespace

void SpanList::assign(float lo, float hi)
{
    m_spans.clear();
    Span pieces[2];
    const int n = normalise(lo, hi, pieces);
    // Pieces without length are dropped, which keeps lo < hi for the stored spans.
    for (int i = 0; i < n; ++i)
        if (pieces[i].hi > pieces[i].lo)
            m_spans.push_back(pieces[i]);
}

void SpanList::intersect(float lo, float hi)
{
    if (hi - lo >= kTwoPi)
        return;
    Span pieces[2];
    const int n = normalise(lo, hi, pieces);
    // The result is built in m_scratch because m_spans is still being read; the swap keeps both
    // buffers for reuse by the next row.
    m_scratch.clear();
    for (int i = 0; i < n; ++i)
        for (const Span &s : m_spans) {
            const float a = std::max(s.lo, pieces[i].lo), b = std::min(s.hi, pieces[i].hi);
            if (b > a)
                m_scratch.push_back({a, b});
        }
    m_spans.swap(m_scratch);
}

void SpanList::sort()
{
    std::sort(m_spans.begin(), m_spans.end(), [](const Span &a, const Span &b) { return a.lo < b.lo; });
}

// ------------------------------------------------------------ SphericalCap

SphericalCap::SphericalCap(const Vec3 &c, float r)
    : centre(c), cosRadius(std::cos(r)), radius(r), azimuth(std::atan2(c.y, c.x)),
      inclination(std::asin(std::clamp(c.z, -1.0f, 1.0f))), cosInclination(std::cos(inclination)),
      sinInclination(std::sin(inclination))
{
}

bool SphericalCap::azimuthSpan(float in, float &lo, float &hi) const
{
    // The cosine rule cosRadius = sin(in) * sin(centre) + cos(in) * cos(centre) * cos(dAz) is
    // solved for cos(dAz). When the row or the centre is at a pole the factor a vanishes, so the
    // whole row is reported instead of dividing by it.
    const float a = std::cos(in) * cosInclination;
    if (std::fabs(a) < 1e-6f) {
        lo = -kPi;
        hi = kPi;
        return true;
    }
    // Below -1 the whole row lies in the cap, above 1 none of it does. A cap of 60 degrees centred
    // on the equator gives x = 0.5 on row 0, hence 1.047 to either side of its azimuth.
    const float x = (cosRadius - std::sin(in) * sinInclination) / a;
    if (x < -1) {
        lo = -kPi;
        hi = kPi;
        return true;
    }
    if (x > 1)
        return false;
    const float h = std::acos(x);
    lo = azimuth - h;
    hi = azimuth + h;
    return true;
}

// ----------------------------------------------------------- FalloffKernel

FalloffKernel::FalloffKernel(int32_t type, float f, float extent, float width, float height) : m_type(type)
{
    // Scales the cosine range from rim to centre so that the ramp ends after the fraction f of it.
    // With an extent of 60 degrees and f = 0.5, c0 is 0.5 and k is 4, so full weight is reached at
    // a cosine of 0.75.
    auto cosineK = [&](float c0) {
        const float d = (1 - c0) * f;
        return d <= 1e-5f ? 100000.0f : 1 / d;
    };
    const float g = f > 0 ? f : 1e-5f;
    switch (type) {
    case 16:
    case 32:
        m_c0 = std::cos(extent);
        m_k = cosineK(m_c0);
        break;
    case 17: m_k = f < 1 ? 0.5f / (1 - f) : 1e20f; break;
    case 18:
    case 34: m_q = 4 * clamp01(f) - 3; break;
    case 19:
    case 20:
        // The ramp takes up the outer fraction f of the radius: with f = 0.25 the weight is 1 up
        // to u = 0.75 and falls to 0 at u = 1.
        m_k = f <= 1e-5f ? 100000.0f : 1 / f;
        m_g = -16 * f;
        break;
    case 33: m_k = f < 1 ? 1 / (1 - f) : 1e20f; break;
    case 35:
    case 37:
        m_g = g;
        m_k = 1 / g;
        // The ramp is g * width wide along u. Dividing by the height expresses the same angle in
        // units of v, so the soft border is equally wide on the four sides.
        m_kv = width > 0 ? height / (g * width) : m_k;
        break;
    case 36: m_k = f > 0 ? 1 / f : 10000.0f; break;
    case 256:
        // A circle passes its radius as the extent and no width.
        if (width > 0) {
            m_k = width / kOutlineBand;
            m_kv = height / kOutlineBand;
        } else {
            // Converts the distance from the rim into units of the outline band. The negative m_kv
            // tells evaluate that this is a circle, where only u counts.
            m_k = extent / kOutlineBand;
            m_kv = -1;
        }
        break;
    default: break;
    }
}

void FalloffKernel::evaluate(const PixelQuad &q, float w[4]) const
{
    // The mask is not applied here: a lane outside the pin can still get a weight above 0, so the
    // result has to be combined with the quad's mask.
    for (int i = 0; i < 4; ++i) {
        const float u = q.u[i], v = q.v[i];
        float r;
        switch (m_type) {
        case 16:
        case 32: r = smooth(clamp01((q.frameCentre[i] - m_c0) * m_k)); break;
        case 17: r = clamp01(1 - u * m_k); break;
        case 18: r = clamp01((m_q * u - (1 + m_q)) * u + 1); break;
        case 19: r = 1 - smooth(clamp01((u - 1) * m_k + 1)); break;
        case 20: r = std::exp(m_g * u * u) * (1 - smooth(clamp01((u - 1) * m_k + 1))); break;
        case 33: r = clamp01(1 - std::sqrt(u * u + v * v) * m_k); break;
        case 34: {
            // In the corners of a rectangle d reaches 1.41 while the pixel is still inside the
            // mask. With m_q = 1 the parabola would rise again there, hence the cut at 1.
            const float d = std::sqrt(u * u + v * v);
            r = d > 1 ? 0 : clamp01((m_q * d - (1 + m_q)) * d + 1);
            break;
        }
        case 35:
        case 37: {
            const float au = std::fabs(u), av = std::fabs(v);
            r = (1 - smooth(clamp01((au - 1) * m_k + 1))) * (1 - smooth(clamp01((av - 1) * m_kv + 1)));
            if (m_type == 37)
                r *= std::exp(-16 * m_g * (1 - (1 - au) * (1 - av)));
            break;
        }
        case 36: r = smooth(clamp01((1 - std::fabs(u)) * (1 - std::fabs(v)) * m_k)); break;
        case 256:
            if (m_kv < 0) {
                // The factor 5 keeps most of the band solid and fades only its inner edge: at 1.6
                // degrees from the rim the smooth step gives 0.104 and the weight is 0.52.
                r = clamp01(5 * smooth(clamp01(1 - (1 - u) * m_k)));
            } else {
                const float a = 5 * smooth(clamp01(1 - (1 - std::fabs(u)) * m_k));
                const float b = 5 * smooth(clamp01(1 - (1 - std::fabs(v)) * m_kv));
                // The larger of the two bands wins, which joins the vertical and horizontal lines
                // into a closed frame.
                r = clamp01(std::max(a, b));
            }
            break;
        default: r = 1; break;
        }
        w[i] = r;
    }
}

// -------------------------------------------------------------- CircleMask

CircleMask::CircleMask(const PinCircle &pin, float footprint)
    : m_half(pin.half), m_radius(pin.radius), m_invRadius(pin.radius > 1e-7f ? 1 / pin.radius : 0),
      m_cosIn(std::cos(pin.inclination)), m_sinIn(std::sin(pin.inclination)), m_azimuth(pin.azimuth),
      m_inclination(pin.inclination), m_invFootprint(footprint > 0 ? 1 / footprint : 0),
      m_frame(pinFrame(pin.azimuth, pin.inclination, pin.rotation))
{
    // Set here and not in the initialiser list: m_cap is declared before m_frame, so it would be
    // initialised from a frame that is not yet filled.
    m_cap = SphericalCap(m_frame.centre, pin.radius);
    m_kernel = std::make_unique<FalloffKernel>(kernelType(pin.falloffType, true), pin.falloff, pin.radius, 0.0f, 0.0f);
}

std::pair<float, float> CircleMask::bounds() const
{
    // No footprint is added, because the soft edge in evaluate lies inside the radius.
    return {std::max(m_inclination - m_radius, -kPi / 2), std::min(m_inclination + m_radius, kPi / 2)};
}

void CircleMask::spans(float inclination, SpanList &list) const
{
    float lo, hi;
    if (m_cap.azimuthSpan(inclination, lo, hi))
        list.assign(lo, hi);
    else
        list.clear();
}

void CircleMask::evaluate(PixelQuad &q) const
{
    // The frame components are needed for local coordinates, for the frame itself and for telling
    // the halves apart. Without them the shorter path writes frameCentre only and leaves
    // frameFirst and frameSecond untouched.
    const bool project = (q.flags & (QuadLocalCoordinates | QuadLocalFrame)) || m_half;
    const bool full = q.flags & QuadFullQuality;
    for (int i = 0; i < 4; ++i) {
        float delta;
        if (!project) {
            // Haversine form: exact also for pixels close to the centre.
            const float sIn = std::sin((q.inclination[i] - m_inclination) * 0.5f);
            const float sAz = std::sin((q.azimuth[i] - m_azimuth) * 0.5f);
            const float h = std::clamp(sIn * sIn + m_cosIn * q.cosInclination[i] * sAz * sAz, 0.0f, 1.0f);
            delta = 2 * std::asin(std::sqrt(h));
            // 1 - 2h is the cosine of delta, which the kernel types 16 and 32 read from
            // frameCentre.
            q.frameCentre[i] = 1 - 2 * h;
        } else {
            const Vec3 p = direction(q, i);
            q.frameCentre[i] = dot(p, m_frame.centre);
            q.frameFirst[i] = dot(p, m_frame.first);
            q.frameSecond[i] = dot(p, m_frame.second);
            // The arc tangent stays accurate near the centre, where an arc cosine of frameCentre
            // would lose small angles.
            delta = std::atan2(std::sqrt(q.frameFirst[i] * q.frameFirst[i] + q.frameSecond[i] * q.frameSecond[i]),
                               q.frameCentre[i]);
        }
        float coverage;
        if (full) {
            // Coverage rises from 0 on the rim to 1 one footprint further in; half a footprint
            // inside it is 0.5.
            coverage = smooth(clamp01((m_radius - delta) * m_invFootprint));
            if (m_half)
                coverage *= smooth(clamp01(std::asin(std::clamp(q.frameSecond[i], -1.0f, 1.0f)) * m_invFootprint));
        } else {
            coverage = delta < m_radius ? 1.0f : 0.0f;
        }
        q.coverage[i] = coverage;
        // A radius of about zero gives u = 2, which fails the inside test below, so such a pin has
        // an empty mask.
        const float u = m_invRadius > 0 ? delta * m_invRadius : 2.0f;
        q.u[i] = u;
        const bool inside = u < 1 && (!m_half || q.frameSecond[i] > 0);
        q.mask[i] = inside ? 0xFFFFFFFFu : 0u;
        if (q.flags & QuadLocalCoordinates)
            q.v[i] = (std::atan2(q.frameSecond[i], q.frameFirst[i]) / kPi + 1) * 0.5f;
        else
            q.v[i] = 0;
    }
}

// ----------------------------------------------------------- RectangleMask

float RectangleMask::halfDiagonal(float width, float height)
{
    // Hypotenuse of a right-angled spherical triangle: sides of 60 degrees each give acos(0.25),
    // about 75.5 degrees.
    return std::acos(std::clamp(std::cos(width) * std::cos(height), -1.0f, 1.0f));
}

RectangleMask::RectangleMask(const PinRectangle &pin, float footprint)
    : m_half(pin.half), m_width(pin.width), m_height(pin.height), m_diagonal(halfDiagonal(pin.width, pin.height)),
      m_hasCorner(pin.cornerRadius > 1e-5f), m_inclination(pin.inclination),
      m_frame(pinFrame(pin.azimuth, pin.inclination, pin.rotation)),
      m_invWidth(pin.width > 1e-7f ? 1 / pin.width : 0), m_invHeight(pin.height > 1e-7f ? 1 / pin.height : 0),
      m_invFootprint(footprint > 0 ? 1 / footprint : 0), m_footprint(footprint), m_cornerRadius(pin.cornerRadius)
{
    const float w = pin.width + footprint, h = pin.height + footprint;
    const Vec3 &c = m_frame.centre, &t1 = m_frame.first, &t2 = m_frame.second;
    // Each cap is a hemisphere bounded by the great circle through one edge, moved out by the
    // footprint. For this one the dot product with a direction is fc * sin(w) - f1 * cos(w), which
    // is positive where alpha is below w.
    m_caps[0] = SphericalCap(combine(c, std::sin(w), t1, -std::cos(w)), kPi / 2);
    m_caps[1] = SphericalCap(combine(c, std::sin(w), t1, std::cos(w)), kPi / 2);
    m_caps[2] = SphericalCap(combine(c, std::sin(h), t2, -std::cos(h)), kPi / 2);
    m_caps[3] = SphericalCap(combine(c, std::sin(h), t2, std::cos(h)), kPi / 2);
    // The cosine of a rounded pi / 2 is not quite 0; the exact value puts the boundary on the
    // great circle.
    for (SphericalCap &cap : m_caps)
        cap.cosRadius = 0;
    m_kernel = std::make_unique<FalloffKernel>(kernelType(pin.falloffType, false), pin.falloff, m_diagonal, pin.width,
                                               pin.height);
}

std::pair<float, float> RectangleMask::bounds() const
{
    return {std::max(m_inclination - m_diagonal, -kPi / 2), std::min(m_inclination + m_diagonal, kPi / 2)};
}

void RectangleMask::spans(float inclination, SpanList &list) const
{
    // Starts from the full row and cuts it with the four hemispheres. One that misses the row
    // empties the list, as the pin lies in their common part.
    list.assign(-kPi, kPi);
    for (const SphericalCap &cap : m_caps) {
        float lo, hi;
        if (!cap.azimuthSpan(inclination, lo, hi)) {
            list.clear();
            return;
        }
        list.intersect(lo, hi);
    }
}

void RectangleMask::evaluate(PixelQuad &q) const
{
    const bool full = q.flags & QuadFullQuality;
    const bool derivatives = full && (q.flags & QuadLocalCoordinates);
    // With a zero inverse size u or v would be 0 and pass for the centre, so a pin without area
    // has to be kept out of the mask explicitly.
    const bool empty = m_invWidth == 0 || m_invHeight == 0;
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = direction(q, i);
        const float fc = dot(p, m_frame.centre), f1 = dot(p, m_frame.first), f2 = dot(p, m_frame.second);
        q.frameCentre[i] = fc;
        q.frameFirst[i] = f1;
        q.frameSecond[i] = f2;
        const float alpha = std::atan2(f1, fc), beta = std::atan2(f2, fc);
        const float u = alpha * m_invWidth, v = beta * m_invHeight;
        q.u[i] = u;
        q.v[i] = v;
        if (!full && !m_hasCorner) {
            q.coverage[i] = !m_half || beta > 0 ? 1.0f : 0.0f;
        } else {
            // Distance to the nearest edge, positive inside. Half sizes 0.3 and 0.2 with alpha
            // 0.25 and beta 0.1 give min(0.05, 0.1) = 0.05.
            float e = std::min(m_width - std::fabs(alpha), m_height - std::fabs(beta));
            if (m_half)
                e = std::min(e, beta);
            if (m_hasCorner) {
                // Both a and b are negative only within the square around a rounded corner, where
                // the distance to the arc takes over. With radius 0.1, a = -0.08 and b = -0.07 the
                // result is -0.006, so the coverage is 0.
                const float a = m_width - std::fabs(alpha) - m_cornerRadius;
                const float b = m_height - std::fabs(beta) - m_cornerRadius;
                if (a < 0 && b < 0)
                    e = std::min(m_cornerRadius - std::sqrt(a * a + b * b), e);
            }
            q.coverage[i] = smooth(clamp01(e * m_invFootprint));
        }
        if (derivatives) {
            const float ca = q.cosAzimuth[i], sa = q.sinAzimuth[i];
            // Derivatives of the pixel direction by azimuth and by inclination. They feed the
            // derivative of atan2(f, fc), which is (fc * f' - f * fc') / (f * f + fc * fc).
            const Vec3 dAz{-sa * q.cosInclination[i], ca * q.cosInclination[i], 0};
            const Vec3 dIn{-ca * q.sinInclination[i], -sa * q.sinInclination[i], q.cosInclination[i]};
            const float n1 = f1 * f1 + fc * fc, n2 = f2 * f2 + fc * fc;
            const float dcAz = dot(dAz, m_frame.centre), dcIn = dot(dIn, m_frame.centre);
            const float i1 = n1 > 0 ? m_footprint / n1 : 0, i2 = n2 > 0 ? m_footprint / n2 : 0;
            q.footprint[0][i] = (fc * dot(dAz, m_frame.first) - f1 * dcAz) * i1;
            q.footprint[1][i] = (fc * dot(dIn, m_frame.first) - f1 * dcIn) * i1;
            q.footprint[2][i] = (fc * dot(dAz, m_frame.second) - f2 * dcAz) * i2;
            q.footprint[3][i] = (fc * dot(dIn, m_frame.second) - f2 * dcIn) * i2;
        }
        // Unlike the circle's, this mask ignores the half flag and the rounded corners; those show
        // only in the coverage.
        const bool inside = !empty && std::fabs(u) <= 1 && std::fabs(v) <= 1;
        q.mask[i] = inside ? 0xFFFFFFFFu : 0u;
    }
}

} // namespace hdri
} // namespace vyr
