/*
 * Finds where a cubic Bezier axis reaches a given input, and reshapes its handles to keep it
 * monotonic. The parameter search expands the segment to a polynomial and takes the first root in
 * [0, 1] from the cubic or quadratic solver. The test and the clamp work on handle lengths divided
 * by the span, h1 measured from the start and h2 back from the end.
 */
#include "rtapi/values/vyrcurve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Serves both as the shortest handle length and as the margin kept from the region's edge.
constexpr double kHandleMin = 0.001;

struct Roots {
    double value[3];
    int count = 0;

    void add(double r) { value[count++] = r; }
};

double sgn(double d)
{
    return d < 0 ? -1.0 : 1.0;
}

// Cube root from a bit-level first guess refined by two Halley steps.
double cubeRoot(double r)
{
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    // Dividing the high word by 3 roughly divides the exponent by 3; the constant restores the
    // bias that the division shrank.
    const uint64_t hi = ((bits >> 32) / 3 + 715094163u) & 0xFFFFFFFFu;
    bits = hi << 32;
    double t;
    std::memcpy(&t, &bits, sizeof t);
    for (int i = 0; i < 2; ++i) {
        const double t3 = t * t * t;
        t = t * (t3 + 2 * r) / (2 * t3 + r);
    }
    return t;
}

// Roots of t^3 + b t^2 + c t + d.
void solveNormalisedCubic(double b, double c, double d, Roots &roots)
{
    const double q = (b * b - 3 * c) / 9;
    const double r = b * b * b / 27 - b * c / 6 + d / 2;
    if (q * q * q > r * r) {
        // Three real roots come from the cosine form: for t^3 - t, q is 1/3 and theta is pi/6,
        // giving -1, 1 and 0.
        const double theta = std::acos(r / (std::sqrt(q) * q)) / 3;
        const double k = -2 * std::sqrt(q);
        roots.add(k * std::cos(theta) - b / 3);
        roots.add(k * std::cos(theta + 2.0943951023931953) - b / 3);
        roots.add(k * std::cos(theta + 4.1887902047863905) - b / 3);
        return;
    }
    const double a = -sgn(r) * cubeRoot(std::fabs(r) + std::sqrt(r * r - q * q * q));
    const double bb = a == 0 ? 0 : q / a;
    roots.add(a + bb - b / 3);
}

// Roots of b t^2 + c t + d, or of c t + d.
void solveQuadratic(double b, double c, double d, Roots &roots)
{
    if (b == 0) {
        if (c != 0)
            roots.add(-d / c);
        return;
    }
    const double disc = c * c - 4 * b * d;
    if (disc < 0)
        return;
    // Adding a square root of the same sign as c avoids cancellation; the other root follows from
    // the product d / b. For t^2 - 3t + 2, q is 2 and the roots are 2 and 1.
    const double q = -0.5 * (c + sgn(c) * std::sqrt(disc));
    roots.add(q / b);
    if (q != 0)
        roots.add(d / q);
}

bool allSameSign(double a, double b, double c, double d)
{
    return (a > 0 && b > 0 && c > 0 && d > 0) || (a < 0 && b < 0 && c < 0 && d < 0);
}

// Normalised handle lengths of a segment.
void handles(const vyr_curve_segment &s, double &h1, double &h2)
{
    const double span = double(s.x3 - s.x0);
    h1 = double(s.x1 - s.x0) / span;
    h2 = double(s.x3 - s.x2) / span;
}

// At most 0 inside the region of monotonic handle pairs.
double monotonicity(double h1, double h2)
{
    // Equals (h1 + h2 - 1)^2 - h1 h2, from the discriminant of the curve's derivative.
    return (h2 + h1 - 2) * h1 + (h2 - 2) * h2 + 1;
}

double throughFloat(double v)
{
    return double(float(v));
}

} // namespace

float vyr_curve_parameter(const vyr_curve_segment &s, float x)
{
    if (x <= s.x0)
        return 0.f;
    if (x >= s.x3)
        return 1.f;
    const double x0 = s.x0, x1 = s.x1, x2 = s.x2, x3 = s.x3;
    const double a = 3 * (x1 - x2) + (x3 - x0);
    const double b = 3 * (x2 + x0) - 6 * x1;
    const double c = 3 * (x1 - x0);
    const double d = x0 - double(x);

    Roots roots;
    if (a != 0) {
        // Coefficients of one sign cannot cancel for t >= 0, so no root lies in range.
        if (allSameSign(a, b, c, d))
            return 0.f;
        solveNormalisedCubic(b / a, c / a, d / a, roots);
    } else {
        solveQuadratic(b, c, d, roots);
    }
    for (int i = 0; i < roots.count; ++i)
        if (roots.value[i] >= 0 && roots.value[i] <= 1)
            return float(roots.value[i]);
    return 0.f;
}

bool vyr_curve_is_monotonic(const vyr_curve_segment &s)
{
    if (s.x0 > s.x3 || s.x0 > s.x1 || s.x2 > s.x3)
        return false;
    double h1, h2;
    handles(s, h1, h2);
    // Needed besides the edge formula: handles of 0.1 each are monotonic although it gives 0.63.
    // An empty span yields infinities or NaN, which fail both tests.
    if (h1 <= 1 && h2 <= 1)
        return true;
    return monotonicity(h1, h2) <= 0;
}

vyr_curve_segment &vyr_curve_handles_clamp(vyr_curve_segment &out, const vyr_curve_segment &s)
{
    const double span = double(s.x3 - s.x0);
    // A reversed or empty span has no handles to keep.
    if (!(span > 0)) {
        out = {s.x0, s.x0, s.x0, s.x0};
        return out;
    }
    double h1, h2;
    handles(s, h1, h2);
    const double before1 = h1, before2 = h2;
    h1 = std::max(h1, kHandleMin);
    h2 = std::max(h2, kHandleMin);
    if ((h1 > 1 || h2 > 1) && monotonicity(h1, h2) + kHandleMin > 0)
        vyr_curve_handles_fit(h1, h2);
    // Untouched handles return the segment exactly, without rounding through the span.
    if (h1 != before1 || h2 != before2)
        out = {s.x0, float(s.x0 + h1 * span), float(s.x0 + (1 - h2) * span), s.x3};
    else
        out = s;
    return out;
}

void vyr_curve_handles_fit(double &h1, double &h2)
{
    // The region's tip is h1 = 4/3, h2 = 1/3; the fixed pair is that point less kHandleMin on
    // both.
    if (h1 + kHandleMin >= 4.0 / 3.0) {
        h1 = 1.3323333333333334;
        h2 = 0.3323333333333333;
        return;
    }
    const double p = h1 - 2;
    // Keeps h1 and solves the edge formula for h2: h1 = 1.2 allows about 0.054 to 0.746. The
    // square root is real only for h1 from 0 to 4/3, so the clamp raises h1 to kHandleMin
    // beforehand.
    const double r = std::sqrt(p * p - 4 * (h1 - 1) * (h1 - 1));
    const double upper = (r - p) / 2;
    if (h2 + kHandleMin > upper) {
        h2 = throughFloat(upper - kHandleMin);
        return;
    }
    const double lower = (-p - r) / 2 + kHandleMin;
    if (h2 < lower)
        h2 = throughFloat(lower);
}
