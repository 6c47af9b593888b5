/*
 * Describes a tone curve by five parameters: cubic segments join the knots at 0, 0.18, 0.5 and 1,
 * and a straight line continues beyond. segment() derives the cubics, spline() exports them, and
 * controlPoint() and setControl() convert between parameters and handle heights. With all
 * parameters at 0 every height equals its x and every slope is 1, so the curve is the identity.
 */
#include "kscene/imagestyle/tonecurve.h"

#include <algorithm>
#include <cmath>

#include "kscene/fuse/fusepixel.h"
#include "rtapi/values/vyrcurve.h"

namespace vyr {

namespace {

// The position of x = 0.05 within the first segment (0 to 0.18).
constexpr float kShadowT = 0.27777776f;
constexpr float kShadowX = 0.05f;

// At -1 the factor v + 1 is 0, so no knot height can turn negative.
float atLeastMinusOne(float v)
{
    return v < -1.0f ? -1.0f : v;
}

} // namespace

void ToneCurve::setShadow(float v) { m_shadow = atLeastMinusOne(v); }
void ToneCurve::setMidtone(float v) { m_midtone = atLeastMinusOne(v); }
void ToneCurve::setLight(float v) { m_light = atLeastMinusOne(v); }
void ToneCurve::setWhite(float v) { m_white = atLeastMinusOne(v); }

float ToneCurve::outSlope() const
{
    return std::exp2(m_highlight);
}

ToneCurve::Segment ToneCurve::segment(int i) const
{
    const float kx[kKnots] = {0.0f, 0.18f, 0.5f, 1.0f};
    const float ky[kKnots] = {0.0f, 0.18f * (m_midtone + 1.0f), 0.5f * (m_light + 1.0f), m_white + 1.0f};
    // The slope at an inner knot is that of the line between its two neighbours, so 0.82 is 1 -
    // 0.18.
    const float slope[kKnots] = {m_shadow + 1.0f, m_light + 1.0f,
                                 ((m_white + 1.0f) - 0.18f * (m_midtone + 1.0f)) / 0.82f, outSlope()};
    const float delta = kx[i + 1] - kx[i];
    // Inner values lie a third of the width along each end slope: 0, 0.06, 0.12, 0.18 for the
    // first neutral segment.
    const vyr_curve_segment raw{ky[i], ky[i] + delta * slope[i] / 3.0f, ky[i + 1] - delta * slope[i + 1] / 3.0f,
                                ky[i + 1]};
    vyr_curve_segment clamped;
    vyr_curve_handles_clamp(clamped, raw);
    return Segment{{clamped.x0, clamped.x1, clamped.x2, clamped.x3}};
}

int ToneCurve::spline(float x[], float y[]) const
{
    const float kx[kKnots] = {0.0f, 0.18f, 0.5f, 1.0f};
    x[0] = 0.0f;
    for (int i = 0; i < kKnots - 1; ++i) {
        x[i + 1] = kx[i + 1];
        const Segment s = segment(i);
        y[3 * i] = s.c[0];
        y[3 * i + 1] = s.c[1];
        y[3 * i + 2] = s.c[2];
    }
    // The caller needs room for 4 values in x and 10 in y.
    y[9] = m_white + 1.0f;
    return kKnots;
}

void ToneCurve::controlPoint(int index, float &x, float &y) const
{
    switch (index) {
    case Shadow:
        x = kShadowX;
        y = fuse::pixel::bezier(segment(0).c, kShadowT);
        return;
    case Midtone:
        x = 0.18f;
        y = 0.18f * (m_midtone + 1.0f);
        return;
    case Light:
        x = 0.5f;
        y = 0.5f * (m_light + 1.0f);
        return;
    case White:
        x = 1.0f;
        y = m_white + 1.0f;
        return;
    case Highlight:
        // One unit past white, so the height there is white's plus the slope.
        x = 2.0f;
        y = (m_white + 1.0f) + outSlope();
        return;
    default:
        x = y = 0.0f;
    }
}

void ToneCurve::solveSegment(Segment &s, float t, float y)
{
    const float weight = 3.0f * (1.0f - t) * (1.0f - t) * t;
    if (weight == 0.0f)
        return;
    // The curve's height is linear in c[1], so one division gives the exact shift. At kShadowT the
    // weight is about 0.435, and an error of 0.01 moves c[1] by about 0.023.
    s.c[1] += (y - fuse::pixel::bezier(s.c, t)) / weight;
}

void ToneCurve::setControl(int index, float y)
{
    y = std::max(y, 0.0f);
    switch (index) {
    case Shadow: {
        Segment s = segment(0);
        solveSegment(s, kShadowT, y);
        // Inverts the handle formula of segment(): 3 * 0.06 / 0.18 - 1 = 0.
        setShadow(3.0f * (s.c[1] - s.c[0]) / 0.18f - 1.0f);
        return;
    }
    case Midtone:
        setMidtone(y / 0.18f - 1.0f);
        return;
    case Light:
        setLight(2.0f * y - 1.0f);
        return;
    case White:
        setWhite(y - 1.0f);
        return;
    case Highlight:
        // A height at or below white has no logarithm to take and is ignored. With white at 0, y =
        // 3 gives log2(2) = 1.
        if (y > m_white + 1.0f)
            setHighlight(std::log2(y - (m_white + 1.0f)));
        return;
    default:
        return;
    }
}

bool ToneCurve::operator==(const ToneCurve &o) const
{
    return m_shadow == o.m_shadow && m_midtone == o.m_midtone && m_light == o.m_light && m_white == o.m_white &&
           m_highlight == o.m_highlight;
}

} // namespace vyr
