// A scalar double-precision painter written from the formulas alone: every
// pin is evaluated on every pixel (no row bands, no spans), colour brushes
// only. The environment painter must agree with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kscene/hdri/ipainter.h"

namespace reference {

// Paints pins over an image in latitude-longitude layout, one pixel at a time. paintPins turns a
// pixel centre into an azimuth and inclination in radians, coverage measures that direction in the
// pin's own frame and multiplies an edge mask by the falloff from kernel, and blend mixes the
// pin's colour into the pixel. Pins apply in list order, each on the result of the one before. The
// blur is a separate pass over a finished image, and solid makes a uniform image to start from.
struct Pin {
    bool circle = true;
    vyr::hdri::PinCircle c;
    vyr::hdri::PinRectangle r;
    double color[3] = {1, 1, 1};
    int blend = 0;
};

// Three interleaved doubles per pixel, so rgb must hold width * height * 3 values. With width 4,
// at(2, 1) starts at 3 * (1 * 4 + 2) = 18. Coordinates are not range-checked.
struct Image {
    int width = 0, height = 0;
    std::vector<double> rgb; // top row first
    double *at(int x, int y) { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
    const double *at(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
};

constexpr double kPi = 3.14159265358979323846;

inline double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }
// Expects x within 0 to 1, so callers clamp first. It keeps 0, 0.5 and 1 in place and eases
// between them: 0.25 gives 0.15625.
inline double smooth(double x) { return x * x * (3 - 2 * x); }

struct Frame {
    double c[3], t1[3], t2[3];
};

// Builds three perpendicular unit vectors: c points at the pin's centre, t1 towards growing
// azimuth and t2 towards growing inclination, both turned by rho. With all angles zero they are
// the x, y and z axes. Since e depends on azimuth alone, the frame stays defined at the poles.
inline Frame frame(double az, double in, double rho)
{
    Frame f;
    const double e[3] = {-std::sin(az), std::cos(az), 0};
    const double n[3] = {-std::cos(az) * std::sin(in), -std::sin(az) * std::sin(in), std::cos(in)};
    f.c[0] = std::cos(az) * std::cos(in);
    f.c[1] = std::sin(az) * std::cos(in);
    f.c[2] = std::sin(in);
    for (int i = 0; i < 3; ++i) {
        f.t1[i] = std::cos(rho) * e[i] + std::sin(rho) * n[i];
        f.t2[i] = std::cos(rho) * n[i] - std::sin(rho) * e[i];
    }
    return f;
}

inline double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Weight of one falloff kind.
inline double kernel(int type, double f, double u, double v, double fc, double extent, double w, double h,
                     bool circle)
{
    // Keeps the divisions of types 35 and 37 finite when the falloff is zero.
    const double g = f > 0 ? f : 1e-5;
    switch (type) {
    case 16:
    case 32: {
        // Works on cosines: fc runs from c0 at the rim to 1 at the centre. A falloff of 0.5
        // reaches full weight halfway along that range; a tiny one makes a nearly hard edge.
        const double c0 = std::cos(extent);
        const double d = (1 - c0) * f;
        const double k = d <= 1e-5 ? 100000 : 1 / d;
        return smooth(clamp01((fc - c0) * k));
    }
    // The slope grows with f: at 0 the rim still has weight 0.5, at 0.5 it just reaches 0, and at
    // 0.75 the weight ends at u = 0.5.
    case 17: return clamp01(1 - u * (f < 1 ? 0.5 / (1 - f) : 1e20));
    case 18: {
        // The curve is 1 at the centre and 0 at the rim for any q. f = 0.5 gives 1 - u², 0.75 a
        // straight line and 1 gives (1 - u)².
        const double q = 4 * clamp01(f) - 3;
        return clamp01((q * u - (1 + q)) * u + 1);
    }
    case 19:
    case 20: {
        const double k = f <= 1e-5 ? 100000 : 1 / f;
        // Full weight up to u = 1 - f, then an eased drop to 0 at the rim.
        const double edge = 1 - smooth(clamp01((u - 1) * k + 1));
        return type == 19 ? edge : std::exp(-16 * f * u * u) * edge;
    }
    case 33: return clamp01(1 - std::sqrt(u * u + v * v) * (f < 1 ? 1 / (1 - f) : 1e20));
    case 34: {
        const double q = 4 * clamp01(f) - 3, r = std::sqrt(u * u + v * v);
        // A rectangle's corners have r above 1, where the curve can rise again: with q = 1 and r =
        // 1.4 it would give 0.16.
        return r > 1 ? 0 : clamp01((q * r - (1 + q)) * r + 1);
    }
    case 35:
    case 37: {
        // Scaling by h / w makes the soft border equally wide on all sides. For w 0.4, h 0.2 and g
        // 0.25 it is 0.1 both ways.
        const double ku = 1 / g, kv = h / (g * w);
        const double e = (1 - smooth(clamp01((std::fabs(u) - 1) * ku + 1))) *
                         (1 - smooth(clamp01((std::fabs(v) - 1) * kv + 1)));
        return type == 35 ? e : std::exp(-16 * g * (1 - (1 - std::fabs(u)) * (1 - std::fabs(v)))) * e;
    }
    case 36: return smooth(clamp01((1 - std::fabs(u)) * (1 - std::fabs(v)) * (f > 0 ? 1 / f : 10000)));
    // Inverse of the other types: weight is 0 inside and rises within 0.034906585 radians of the
    // rim. The factor 5 with the clamp makes most of that band solid.
    case 256:
        if (circle)
            return clamp01(5 * smooth(clamp01(1 - (1 - u) * (extent / 0.034906585))));
        return clamp01(std::max(5 * smooth(clamp01(1 - (1 - std::fabs(u)) * (w / 0.034906585))),
                                5 * smooth(clamp01(1 - (1 - std::fabs(v)) * (h / 0.034906585)))));
    default: return 1;
    }
}

// Coverage after falloff and mask of one pin at one direction.
inline double coverage(const Pin &pin, double az, double in, bool full, double footprint)
{
    const double p[3] = {std::cos(az) * std::cos(in), std::sin(az) * std::cos(in), std::sin(in)};
    if (pin.circle) {
        const vyr::hdri::PinCircle &c = pin.c;
        const Frame f = frame(c.azimuth, c.inclination, c.rotation);
        // The clamp matters because rounding can push the dot product past 1, where acos returns
        // NaN.
        const double fc = std::clamp(dot(p, f.c), -1.0, 1.0), f2 = dot(p, f.t2);
        const double delta = std::acos(fc);
        double cov;
        if (full) {
            // The soft edge lies inside the radius: 0 at the rim, 1 one footprint further in.
            cov = smooth(clamp01((c.radius - delta) / footprint));
            if (c.half)
                cov *= smooth(clamp01(std::asin(f2) / footprint));
        } else {
            cov = delta < c.radius ? 1 : 0;
        }
        const double u = delta / c.radius;
        // Written as a negation so that a NaN u, from 0 / 0 at the centre of a zero-radius pin,
        // also gives no coverage.
        if (!(u < 1 && (!c.half || f2 > 0)))
            return 0;
        return cov * kernel(c.falloffType, c.falloff, u, 0, fc, c.radius, 0, 0, true);
    }
    const vyr::hdri::PinRectangle &r = pin.r;
    const Frame f = frame(r.azimuth, r.inclination, r.rotation);
    const double fc = dot(p, f.c), f1 = dot(p, f.t1), f2 = dot(p, f.t2);
    // Each offset is an angle measured against the centre axis, so directions behind the pin give
    // values beyond a quarter turn instead of mirroring onto it.
    const double a = std::atan2(f1, fc), b = std::atan2(f2, fc);
    const double u = a / r.width, v = b / r.height;
    const bool corner = r.cornerRadius > 1e-5;
    double cov;
    // The sides need no test here, because the bounds check on u and v cuts them. Rounded corners
    // take the other branch, and its soft edge, even when full is false.
    if (!full && !corner) {
        cov = !r.half || b > 0 ? 1 : 0;
    } else {
        double e = std::min(r.width - std::fabs(a), r.height - std::fabs(b));
        if (r.half)
            e = std::min(e, b);
        if (corner) {
            // Both negative means the point is in the corner square, where the arc decides. With
            // radius 0.1, ap -0.06 and bp -0.08, the distance is 0.1 and e becomes 0.
            const double ap = r.width - std::fabs(a) - r.cornerRadius, bp = r.height - std::fabs(b) - r.cornerRadius;
            if (ap < 0 && bp < 0)
                e = std::min(r.cornerRadius - std::sqrt(ap * ap + bp * bp), e);
        }
        cov = smooth(clamp01(e / footprint));
    }
    if (!(std::fabs(u) <= 1 && std::fabs(v) <= 1))
        return 0;
    // Angle from centre to corner by the spherical form of Pythagoras: 0.3 and 0.4 give about
    // 0.495.
    const double d = std::acos(std::cos(double(r.width)) * std::cos(double(r.height)));
    return cov * kernel(r.falloffType, r.falloff, u, v, fc, d, r.width, r.height, false);
}

inline double blend(int mode, double d, double c, double a)
{
    double r;
    switch (mode) {
    case 0: r = d + c * a; break;
    case 1: r = d * (1 + c * a); break;
    case 2: r = d + (c - d) * a; break;
    case 3: r = 1 - (1 - c * a) * (1 - d); break;
    default: r = d;
    }
    // Mode 3 can go negative on bright values: d = 3 with c * a = 2 gives 1 - (-1) * (-2) = -1,
    // held at 0. An unknown mode keeps d.
    return std::max(0.0, r);
}

// Separable Gaussian: the poles renormalise, the azimuth wraps.
inline void blur(Image &im, double amount, double largest)
{
    const int w = im.width, h = im.height;
    const double sigma = w / 100.0 * amount * 0.5;
    // The radius ends where the weight times the largest value falls to 0.1, so brighter images
    // get a wider kernel. With sigma 1, a largest of 1 gives 3 and 100 gives 4.
    int r = int(std::ceil(std::sqrt(-2 * std::log(0.1 / std::max(1.0, largest))) * sigma));
    // Also covers a zero amount, before sigma is used as a divisor.
    if (r < 1)
        return;
    r = std::min({r, w - 1, h - 1});
    std::vector<double> wt(size_t(r) + 1);
    double sum = 1;
    wt[0] = 1;
    for (int k = 1; k <= r; ++k) {
        wt[size_t(k)] = std::exp(-double(k) * k / (2 * sigma * sigma));
        sum += 2 * wt[size_t(k)];
    }
    for (double &x : wt)
        x /= sum;
    // The vertical pass writes here so that it keeps reading unblurred rows; the horizontal pass
    // then reads this copy and writes back into im.
    Image tmp = im;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            double acc[3] = {0, 0, 0}, ws = 0;
            // Rows beyond the poles are left out, and dividing by ws makes up for their missing
            // weight.
            for (int j = std::max(0, y - r); j <= std::min(h - 1, y + r); ++j) {
                const double q = wt[size_t(std::abs(j - y))];
                for (int c = 0; c < 3; ++c)
                    acc[c] += q * im.at(x, j)[c];
                ws += q;
            }
            for (int c = 0; c < 3; ++c)
                tmp.at(x, y)[c] = acc[c] / ws;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc[3] = {0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                // The second modulo is needed because % keeps the sign: for x = 0, k = 3, w = 8 it
                // turns -3 into 5.
                const int sx = ((x - k) % w + w) % w;
                for (int c = 0; c < 3; ++c)
                    acc[c] += wt[size_t(std::abs(k))] * tmp.at(sx, y)[c];
            }
            for (int c = 0; c < 3; ++c)
                im.at(x, y)[c] = acc[c];
        }
}

// Pins over a background image of the output size.
inline void paintPins(Image &im, const std::vector<Pin> &pins, bool full)
{
    const int w = im.width, h = im.height;
    // One and a half pixels as an angle, taking the coarser axis. At 512 by 256 both give about
    // 0.0184.
    const double footprint = std::max(1.5f * 2 * float(kPi) / float(w), 1.5f * float(kPi) / float(h));
    for (int y = 0; y < h; ++y) {
        // Sampled at pixel centres, with the top row nearest +pi/2, so no sample falls exactly on
        // a pole.
        const double in = (0.5 - (y + 0.5) / h) * kPi;
        for (int x = 0; x < w; ++x) {
            const double az = ((x + 0.5) / w - 0.5) * 2 * kPi;
            double *d = im.at(x, y);
            for (const Pin &pin : pins) {
                const double a = coverage(pin, az, in, full, footprint);
                for (int c = 0; c < 3; ++c)
                    d[c] = blend(pin.blend, d[c], pin.color[c], a);
            }
        }
    }
}

inline Image solid(int w, int h, const double rgb[3])
{
    Image im;
    im.width = w;
    im.height = h;
    im.rgb.resize(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < im.rgb.size(); ++i)
        im.rgb[i] = rgb[i % 3];
    return im;
}

} // namespace reference
